// File-system services by name: existence, deletion, length, the folder for
// temporary files, unique temporary files, and an output file that replaces its
// target only when it is committed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/File.h"

namespace platform {

bool FileExists(const std::string& path);
// Deletes a file (or symbolic link); true when it is gone afterwards.
bool DeleteFile(const std::string& path);
// Length in bytes of the named regular file, or -1 when it cannot be determined.
std::int64_t FileLength(const std::string& path);
// `$TMPDIR`, else "/tmp"; without a trailing separator.
std::string TempDirectory();
// Creates a new unique empty file "<dir>/<prefix>XXXXXX" and returns its path
// (empty on failure). The file is left closed.
std::string NewTempFile(const std::string& dir, const std::string& prefix);
// The folder part of a path ("." when it has none).
std::string DirectoryOf(const std::string& path);

// An output file written under a unique temporary name beside its target and
// renamed over the target by Commit(). If it is destroyed uncommitted, the
// temporary file is removed and the target is untouched.
class ReplacingOutput {
public:
    ReplacingOutput() = default;
    ~ReplacingOutput() { Discard(); }
    ReplacingOutput(const ReplacingOutput&) = delete;
    ReplacingOutput& operator=(const ReplacingOutput&) = delete;

    // Creates the temporary file beside `target`; false when it cannot be created.
    bool Open(const std::string& target);
    File& file() { return file_; }
    // Closes the file and renames it over the target; false (and discarded) on failure.
    bool Commit();
    // Closes and removes the temporary file.
    void Discard();

private:
    File file_;
    std::string target_;
    std::string temp_;
};

}  // namespace platform
