// SPDX-License-Identifier: MIT
// What an installation does besides unpacking, shared by the installation run
// dialog and the unattended installation: the folder it installs into,
// recording each file as the unpack writes it, naming each failure with its
// reason, storing the language, the log lines and the installation record.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "installer/InstallRecord.h"
#include "installer/ProgramGroup.h"
#include "platform/FileSystem.h"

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

// The folder an installation uses for a folder chosen from PATH or given
// with --dir: an absolute one as it stands, an empty or relative one made
// absolute against the current folder (an empty PATH entry means the current
// folder), so that the files, the menu entries, the record and the log all
// name the same place.
std::string ResolvedFolder(const std::string& folder);

// Writes "setup: LINE" on standard error.
void SayOnStandardError(const std::string& line);

// An item's command line: the folder and the file name joined as they stand,
// with the platform's separator.
std::string ItemCommandLine(const std::string& folder, const char* fileName);

class TInstallation {
public:
    // Tells a person of one failure (a line without the program's name).
    using TReport = std::function<void(const std::string& line)>;

    // `log` may be null: nothing is logged. `report` may be empty: failures
    // are then only logged.
    TInstallation(TInstallLog* log, TReport report);

    // Follows the pack's Unpack into its Directory: each file is recorded
    // before it is written (the record is saved) and again with its size
    // and checksum once written, and each entry that fails is reported with
    // its reason. Handlers already set on the pack are kept and called.
    void Watch(pack::TCustomPack& pack);
    // After Unpack, whatever its result: records the last file written and,
    // when no file was written, leaves no record behind. When Unpack failed
    // with no entry of its own to blame (a damaged pack) and the caller has
    // not `explained` the end (a cancel, an error it reports), says why.
    // True when the unpack wrote a file.
    bool UnpackEnded(const pack::TCustomPack& pack, bool unpacked, bool explained);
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

    // Reports a failure to the person and the log.
    void Report(const std::string& line);

    // The first failure to save the record, for a message; empty when none.
    const std::string& RecordError() const { return recordError_; }

private:
    // A file the unpack is about to write, and how its name looked before.
    struct TPending {
        std::string target;    // as the pack names it
        std::string recorded;  // as the record names it
        platform::FileStatus before;
    };

    void FileOpened(const std::string& target);
    void FileFailed(const std::string& target, const std::string& reason);
    void CompletePending();
    void LoadRecord();
    void SaveRecord();
    void Log(const std::string& text);

    TInstallLog* log_;
    TReport report_;
    std::string directory_;  // the pack's Directory
    std::optional<TPending> pending_;
    bool entryFailed_ = false;
    int filesWritten_ = 0;
    TInstallRecord record_;
    bool recordLoaded_ = false;
    bool recordSaved_ = false;  // by this run
    std::string recordError_;
};

}  // namespace installer
