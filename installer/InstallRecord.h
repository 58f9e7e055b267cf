// SPDX-License-Identifier: MIT
// The record of an installation, kept beside the settings store that the
// installation wrote (the machine's or the user's; see TRegistry), so that
// an uninstall can undo it: the target folder, every file written with its
// size and SHA-256 checksum, the settings value stored and the menu group.
// An INI file read and written with QSettings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace installer {

struct TRecordedFile {
    std::string path;  // absolute
    std::int64_t size = 0;
    std::string sha256;  // lower-case hex

    bool operator==(const TRecordedFile&) const = default;
};

struct TInstallRecord {
    std::string folder;
    std::vector<TRecordedFile> files;
    std::string settingsKey;  // empty: no value stored
    std::string valueName;
    std::string value;
    std::string group;  // empty: no menu group made

    // Adds or replaces the entry of file.path.
    void AddFile(const TRecordedFile& file);

    static std::optional<TInstallRecord> Load(const std::string& recordFile);
    bool Save(const std::string& recordFile) const;
};

// The record file that belongs beside a settings store file.
std::string RecordFileBeside(const std::string& storeFile);
// The record this process would read: the user's if there is one, else the
// machine's; empty when there is none.
std::string ExistingRecordFile();
// The record this process writes: beside the settings store it writes.
std::string WritableRecordFile();

// Size and checksum of a file as it is now; nullopt when it cannot be read.
std::optional<TRecordedFile> DescribeFile(const std::string& path);

}  // namespace installer
