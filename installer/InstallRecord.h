// SPDX-License-Identifier: MIT
// The record of an installation, kept beside the settings store that the
// installation wrote (the machine's or the user's; see TRegistry), so that
// an uninstall can undo it: the target folder, every file written with its
// size and SHA-256 checksum, the settings value stored and the menu group.
// An INI file in QSettings' form, believed only when it is a regular file of
// the running user (or the superuser) that no one else may write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace installer {

struct TRecordedFile {
    std::string path;  // absolute, with no symbolic link on the way
    std::int64_t size = 0;
    std::string sha256;  // lower-case hex; empty while the file is being written

    bool operator==(const TRecordedFile&) const = default;
};

struct TInstallRecord {
    // The folders installed into (a later installation may add another),
    // absolute, with no symbolic link on the way.
    std::vector<std::string> folders;
    std::vector<TRecordedFile> files;
    std::string settingsKey;  // empty: no value stored
    std::string valueName;
    std::string value;
    std::string group;  // empty: no menu group made

    void AddFolder(const std::string& folder);
    // Adds or replaces the entry of file.path.
    void AddFile(const TRecordedFile& file);
    // Notes a file about to be written, unless it is recorded already (an
    // earlier installation's copy keeps its entry until the new one is
    // done); true when it was not.
    bool AddPending(const std::string& path);
    // Drops the note of a file that was not written after all; true when
    // there was one.
    bool DropPending(const std::string& path);
    // Nothing recorded: no file, no value, no group.
    bool Empty() const { return files.empty() && valueName.empty() && group.empty(); }

    // The record in `recordFile`; none when nothing is there or when it is
    // not believed, and then `refusal` says why (a symbolic link, another
    // user's file, one that group or others may write, one that cannot be read).
    static std::optional<TInstallRecord> Load(const std::string& recordFile, std::string& refusal);
    // Replaces `recordFile` (never writing through a symbolic link there),
    // with mode 0644 for the superuser's record and 0600 for a user's; on
    // failure `error` says why and the file is as it was.
    bool Save(const std::string& recordFile, std::string& error) const;
};

// The record file that belongs beside a settings store file.
std::string RecordFileBeside(const std::string& storeFile);
// The record that this user's installation writes and its uninstall reads:
// beside the settings store this process writes (the machine's for the
// superuser, the user's own otherwise).
std::string WritableRecordFile();
// The record of an installation for all users (the superuser's).
std::string MachineRecordFile();

// Size and checksum of a file as it is now; nullopt when it cannot be read.
std::optional<TRecordedFile> DescribeFile(const std::string& path);

}  // namespace installer
