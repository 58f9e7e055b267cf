// SPDX-License-Identifier: MIT
// POSIX implementation of the folder held by its descriptor (openat, mkdirat,
// fstatat and unlinkat relative to it).
#include "platform/Folder.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Opens a folder for listing, or, without the right to read it, as a place
// to look names up in (which needs only the right to search it).
int OpenFolderAt(int at, const char* name, int extra) {
    int fd = ::openat(at, name, kFolderFlags | extra);
    // The O_PATH descriptor serves for lookups relative to it but cannot be read. The extra flags
    // are passed again so that a no-follow request also holds on this second try.
    if (fd < 0 && errno == EACCES) fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | extra);
    return fd;
}

// Keeps a name to a direct entry of the folder: a slash or ".." could lead the lookup elsewhere.
bool OneName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}
}  // namespace

Folder::Folder(Folder&& other) noexcept { *this = std::move(other); }

Folder& Folder::operator=(Folder&& other) noexcept {
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        // Ownership has moved; otherwise the destructor of the source would close the descriptor
        // in use here.
        other.fd_ = -1;
    }
    return *this;
}

bool Folder::Open(const std::string& path) {
    Close();
    // Stored before the attempt, so Path() names the folder even when opening fails.
    path_ = path;
    fd_ = OpenFolderAt(AT_FDCWD, path.empty() ? "." : path.c_str(), 0);
    return fd_ >= 0;
}

bool Folder::OpenIn(const Folder& parent, const std::string& name) {
    // The parent must be a different object, since this closes the descriptor that the lookup
    // below would start from.
    Close();
    // Adds a slash only where needed: "a" and "b" give "a/b", "/" and "b" give "/b". The text is
    // just a label; the lookup uses the parent's descriptor.
    path_ = parent.path_.empty() || parent.path_.back() == '/' ? parent.path_ + name : parent.path_ + "/" + name;
    if (!OneName(name)) {
        errno = EINVAL;
        return false;
    }
    fd_ = OpenFolderAt(parent.fd_, name.c_str(), O_NOFOLLOW);
    return fd_ >= 0;
}

bool Folder::Close() {
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    // Reset even when close reports an error, so a later call cannot close a number that has since
    // been reused.
    fd_ = -1;
    return rc == 0;
}

FileId Folder::Id() const {
    struct stat st {};
    // Two failed calls compare equal, so a caller must rule out the zero identity before trusting
    // a match.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {};
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

EntryStatus Folder::StatusOf(const std::string& name) const {
    EntryStatus status;
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return status;
    status.kind = S_ISREG(st.st_mode)   ? EntryKind::Regular
                  : S_ISDIR(st.st_mode) ? EntryKind::Folder
                  : S_ISLNK(st.st_mode) ? EntryKind::Link
                                        : EntryKind::Other;
    status.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    status.mode = st.st_mode;
    return status;
}

bool Folder::MakeFolder(const std::string& name) const {
    if (!OneName(name)) {
        errno = EINVAL;
        return false;
    }
    return ::mkdirat(fd_, name.c_str(), 0777) == 0;
}

// Without AT_REMOVEDIR, unlinkat refuses folders, which leaves them to RemoveFolder.
bool Folder::Remove(const std::string& name) const { return OneName(name) && ::unlinkat(fd_, name.c_str(), 0) == 0; }

bool Folder::RemoveFolder(const std::string& name) const {
    return OneName(name) && ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

bool Folder::Names(std::vector<std::string>& names) const {
    names.clear();
    // The listing reads through a descriptor of its own, which closedir closes.
    const int fd = ::openat(fd_, ".", kFolderFlags);
    // A folder held only through O_PATH fails here, because this open asks for read permission
    // again.
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must start at zero.
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // Taken before closedir, which may change errno. On false, the list may hold the names read up
    // to the error.
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

}  // namespace platform
