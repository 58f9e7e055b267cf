// SPDX-License-Identifier: MIT
// What an installation does besides unpacking, shared by the installation run
// dialog and the unattended installation: noting the files the unpack
// writes, storing the language, the log lines and the installation record.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "installer/InstallRecord.h"
#include "installer/ProgramGroup.h"

namespace pack {
class TCustomPack;
}

namespace installer {

class TInstallLog;

// The pack file, beside the setup program.
inline constexpr char kPackFileName[] = "Vantrel.pck";
// The Program Manager group and its items.
inline constexpr char kGroupName[] = "Vantrel 1.1";
inline constexpr char kProgramItemName[] = "Vantrel 1.1";
inline constexpr char kHelpItemName[] = "Vantrel Help";
inline constexpr char kHelpFile[] = "Vantrel.hlp";
// Where the product finds its language: a string "0", "100" or "200".
inline constexpr char kSettingsKey[] = "\\SOFTWARE\\KELTOR\\VANTREL\\LANG";
inline constexpr char kSettingsValue[] = "LANG";
// The product's program. Packs carry no execute permission, so the
// installation gives it to this file by name.
inline constexpr char kProgramFile[] = "Vantrel.exe";

// The pack file's path: kPackFileName in the setup program's folder.
std::string PackFilePath();
// The message for a missing pack file (no closing quotation mark, as it always
// read), cut to the length the error box always showed: with a very long
// path its end is lost. It is only shown; no path is cut.
inline constexpr std::size_t kMissingPackMessageLength = 255;
std::string MissingPackMessage(const std::string& packFile);

// An item's command line: the folder and the file name joined as they stand,
// with the platform's separator.
std::string ItemCommandLine(const std::string& folder, const char* fileName);

class TInstallation {
public:
    // `log` may be null: nothing is logged.
    explicit TInstallation(TInstallLog* log) : log_(log) {}

    // Notes, through the pack's OnOpen and OnError events, each file that its
    // Unpack writes.
    void Watch(pack::TCustomPack& pack);
    // After Unpack, whatever its result: makes the program file executable,
    // logs each file written and records it with its size and checksum.
    void FilesWritten(const std::string& folder);
    // Writes the language code into the settings store; raises
    // platform::ERegistryException when it cannot be written.
    void StoreLanguage(int language);
    // The group whose items the installation made.
    void GroupMade(const std::string& group);
    // Logs a Program Manager command and its answer.
    void CommandAnswered(const std::string& command, TCommandAnswer answer);
    // Called with each command's answer when the log is open, else empty (the
    // commands are then sent without waiting for their answers).
    TCommandObserver Observer();

    // The first failure to save the record, for a message; empty when none.
    const std::string& RecordError() const { return recordError_; }

private:
    void SaveRecord();
    void Log(const std::string& text);

    TInstallLog* log_;
    std::vector<std::string> targets_;  // in the order written
    std::set<std::string> failed_;
    TInstallRecord record_;
    bool recordLoaded_ = false;
    std::string recordError_;
};

}  // namespace installer
