// SPDX-License-Identifier: MIT
// Asking whether this process may write, with access(2) for the effective user.
#include "platform/Writable.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace platform {
namespace {

bool MayWriteIn(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    // Making or removing an entry needs search permission on the folder as well as write, and
    // AT_EACCESS asks for the effective ids, not the real ones.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

std::string NearestExisting(const std::string& path) {
    std::string at = path.empty() ? "." : path;
    for (;;) {
        struct stat st {};
        // A dangling symbolic link counts as existing, and any error but ENOENT ends the climb
        // here, so MayWriteIn's own stat then reports it.
        if (::lstat(at.c_str(), &st) == 0 || errno != ENOENT) return at;
        const std::string above = DirectoryOf(at);
        if (above == at) return at;
        at = above;
    }
}

bool MayWriteFolder(const std::string& path) { return MayWriteIn(NearestExisting(path)); }

bool MayCreateOrReplace(const std::string& path) {
    struct stat st {};
    // An existing file must itself be writable, though a rename over it needs only the folder.
    if (::stat(path.c_str(), &st) == 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return false;
    return MayWriteFolder(DirectoryOf(path));
}

}  // namespace platform
