// SPDX-License-Identifier: MIT
// Opening regular files without following a symbolic link, with their owner.
#include "platform/OwnedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Closes `fd` and fails with `error`.
bool Refuse(int fd, int error) {
    ::close(fd);
    errno = error;
    return false;
}

// Takes `fd` (opened with O_NONBLOCK, so that a FIFO never waits for a
// writer) when it is a regular file; closes it otherwise.
bool TakeRegular(int fd, const std::string& path, File& file, FileOwnership& ownership) {
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Refuse(fd, errno);
    if (!S_ISREG(st.st_mode)) return Refuse(fd, EINVAL);
    if (::fcntl(fd, F_SETFL, O_RDONLY) != 0) return Refuse(fd, errno);
    ownership = {static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_mode & 07777),
                 {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}};
    file.AdoptPositioned(fd, path);
    return true;
}

}  // namespace

bool OpenOwnedFile(const std::string& path, File& file, FileOwnership& ownership) {
    file.Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    return TakeRegular(fd, path, file, ownership);
}

bool OpenOwnedFileIn(const Folder& folder, const std::string& name, File& file, FileOwnership& ownership) {
    file.Close();
    if (name.empty() || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    const int fd = ::openat(folder.Descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const std::string& above = folder.Path();
    return TakeRegular(fd, (above.ends_with('/') ? above : above + "/") + name, file, ownership);
}

}  // namespace platform
