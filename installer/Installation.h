// SPDX-License-Identifier: MIT
// The steps of an installation, shared by the installation run dialog and the
// unattended installation: the pack set up to be read, the unpack with each
// file recorded as it is written and each failure named with its reason, the
// language stored, the menu group and its items made, the log lines and the
// installation record. Each caller adds only what it shows and asks.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "installer/InstallRecord.h"
#include "installer/ProgramGroup.h"
#include "platform/FileSystem.h"

namespace pack {
class TCustomPack;
class TPackLz;
}  // namespace pack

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

// Sets `pack` up as an installation reads the product's pack: entries
// compressed in Good mode, each written into Directory under its file name
// alone. Its PackFileName, Directory and handlers are left to the caller.
void SetUpInstallPack(pack::TPackLz& pack);

class TInstallation {
public:
    // Tells a person of one failure (a line without the program's name).
    using TReport = std::function<void(const std::string& line)>;

    // `log` may be null: nothing is logged. `report` may be empty: failures
    // are then only logged.
    TInstallation(TInstallLog* log, TReport report);

    // How an unpack ended, for the caller to make of it what it shows.
    struct TUnpackEnd {
        bool unpacked = false;                  // Unpack returned true
        const std::exception* error = nullptr;  // what Unpack raised, if it did
    };
    // Tells the caller how the unpack ended, before the installation judges
    // it; true when the caller has `explained` the end (a cancel, an error it
    // reports), so that the installation says nothing more of it.
    using TExplainEnd = std::function<bool(const TUnpackEnd& end)>;
    struct TUnpackResult {
        bool unpacked = false;     // Unpack returned true
        bool wroteFiles = false;   // the unpack wrote a file
        std::exception_ptr error;  // what Unpack raised: the caller reports it or raises it again
    };
    // Runs the pack's Unpack into its Directory. Each file is recorded before
    // it is written (the record is saved) and again with its size and
    // checksum once written, and each entry that fails is reported with its
    // reason; handlers already set on the pack are kept and called. Whatever
    // the result, once `explain` has been told of it: the last file written
    // is recorded, a run that wrote no file leaves no record behind, and when
    // Unpack failed with no entry of its own to blame (a damaged pack) and
    // `explain` did not explain the end, says why.
    TUnpackResult Unpack(pack::TCustomPack& pack, const TExplainEnd& explain);
    // Writes the language code into the settings store; raises
    // platform::ERegistryException when it cannot be written.
    void StoreLanguage(int language);
    // Sends one Program Manager command each: the group, an item.
    using TCreateGroup = std::function<void(const std::string& groupName)>;
    using TAddItem = std::function<void(const std::string& itemName, const std::string& commandLine)>;
    // Makes the product's menu group with its items for the program and its
    // help file in `directory`, each command sent by `createGroup` or
    // `addItem`, and records the group.
    void MakeProgramGroup(const std::string& directory, const TCreateGroup& createGroup, const TAddItem& addItem);
    // The same, each command sent on a conversation of its own
    // (ProgramGroup.h), `observer` told of its answer.
    void MakeProgramGroup(const std::string& directory, const TCommandObserver& observer);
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

    void Watch(pack::TCustomPack& pack);
    // Records the last file written and judges the end (see Unpack); true
    // when the unpack wrote a file.
    bool UnpackEnded(const pack::TCustomPack& pack, bool unpacked, bool explained);
    void GroupMade(const std::string& group);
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
