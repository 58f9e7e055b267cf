// SPDX-License-Identifier: MIT
// An open folder, held by its descriptor: names are looked up, made, removed
// and opened relative to it, never through a path from the root again. A
// walk that opens one folder at a time from a folder it trusts, never
// following a symbolic link on the way, stays inside it even while others
// swap folders for links under it (extraction, removing what was installed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// What a name holds, without following a symbolic link.
enum class EntryKind { Missing, Regular, Folder, Link, Other };

// A file's identity: equal for two looks at one name that found the same file.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

struct EntryStatus {
    EntryKind kind = EntryKind::Missing;  // Missing also when it cannot be read
    FileId id;
    unsigned mode = 0;  // permission bits and file type, as the system gives them
};

class Folder {
public:
    Folder() = default;
    ~Folder() { Close(); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;

    // Opens the folder `path`; a symbolic link there is followed (the caller
    // named it). False (errno says why) when it is no folder.
    bool Open(const std::string& path);
    // Opens the folder `name` (one name, no '/') inside `parent`, never
    // through a symbolic link: false with ELOOP or ENOTDIR when `name` is a
    // link or no folder, ENOENT when nothing is there.
    bool OpenIn(const Folder& parent, const std::string& name);
    bool Close();

    bool IsOpen() const { return fd_ >= 0; }
    int Descriptor() const { return fd_; }
    // The path it was opened by (for messages; the folder may have moved since).
    const std::string& Path() const { return path_; }
    // The identity of the open folder; a zero identity when it cannot be read.
    FileId Id() const;

    // What `name` inside this folder holds; a link is not followed.
    EntryStatus StatusOf(const std::string& name) const;
    // Makes the folder `name` inside this one (mode 0777 less the umask);
    // false with EEXIST when something is there already.
    bool MakeFolder(const std::string& name) const;
    // Removes the file, link or special file `name` inside this one.
    bool Remove(const std::string& name) const;
    // Removes the empty folder `name` inside this one.
    bool RemoveFolder(const std::string& name) const;
    // The names this folder holds, without "." and ".."; false when it
    // cannot be read (a folder opened without the right to list it).
    bool Names(std::vector<std::string>& names) const;

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace platform
