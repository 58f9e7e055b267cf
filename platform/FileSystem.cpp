// POSIX implementations of the by-name file services.
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <random>
#include <vector>

#include "platform/Interrupt.h"

namespace platform {

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

std::int64_t FileLength(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

std::string LastErrorText() { return std::strerror(errno); }

std::string TempDirectory() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = (env && *env) ? env : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string NewTempFile(const std::string& dir, const std::string& prefix) {
    std::string pattern = dir;
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += prefix + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return {};
    ::close(fd);
    return std::string(buf.data());
}

std::string DirectoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

FileStatus StatusOf(const std::string& path) {
    FileStatus status;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return status;
    status.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                  : S_ISDIR(st.st_mode) ? FileKind::Directory
                                        : FileKind::Other;
    status.size = st.st_size;
    status.mode = st.st_mode;
    status.modified = st.st_mtime;
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return status;
}

bool FreeSpaceOf(const File& file, DiskSpace& space) {
    struct statvfs st {};
    if (!file.IsOpen() || ::fstatvfs(file.Descriptor(), &st) != 0) return false;
    space.available = static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
    space.unit = static_cast<std::int64_t>(st.f_frsize);
    return true;
}

namespace {

// `path` with symbolic links in its last component followed until a name that
// is not a link (which may not exist); empty when the links loop.
std::string FollowLinks(std::string path) {
    constexpr int kMaxLinks = 40;  // as the system's own limit for a path
    for (int i = 0; i < kMaxLinks; ++i) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
        std::string link(buf.data(), static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : DirectoryOf(path) + "/" + link;
    }
    errno = ELOOP;
    return {};
}

// Gives the new file `fd` the owner, group and permission bits of the file it
// replaces. Set-user/group-ID bits carry over only with the owner and group.
void TakeOverOwnerAndMode(int fd, const struct stat& old) {
    bool owner = old.st_uid == ::geteuid() && old.st_gid == ::getegid();
    // Failures are expected for a process that may not give files away; the
    // group alone may still be allowed, and the file then stays ours.
    if (!owner) owner = ::fchown(fd, old.st_uid, old.st_gid) == 0;
    if (!owner) [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    ::fchmod(fd, old.st_mode & (owner ? 07777 : 01777));
}

}  // namespace

bool ReplacingOutput::Open(const std::string& target, OutputRules rules) {
    return Open(target, own_, rules);
}

bool ReplacingOutput::Open(const std::string& target, File& file, OutputRules rules) {
    Discard();
    file_ = &file;
    file.Close();
    active_ = true;
    target_ = rules.link == OutputRules::Link::Follow ? FollowLinks(target) : target;
    if (!OpenFor(rules)) {
        Discard();
        return false;
    }
    return true;
}

bool ReplacingOutput::OpenElsewhere(const std::string& target, const std::string& folder) {
    Discard();
    file_ = &own_;
    active_ = true;
    target_ = target;
    elsewhere_ = true;
    struct stat st {};
    const bool taken = !target_.empty() && ::lstat(target_.c_str(), &st) == 0;
    if (taken) errno = EEXIST;
    if (target_.empty() || taken || errno != ENOENT || !OpenTemporary(folder)) {
        Discard();
        return false;
    }
    return true;
}

void ReplacingOutput::OpenInto(File& file) {
    Discard();
    file_ = &file;
    active_ = true;
    into_ = true;
}

bool ReplacingOutput::OpenFor(OutputRules rules) {
    if (target_.empty()) return false;
    struct stat st {};
    if (::lstat(target_.c_str(), &st) != 0) {
        // Nothing there yet: a new file, which must come whole or not at all.
        return errno == ENOENT && OpenTemporary(DirectoryOf(target_));
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (S_ISLNK(st.st_mode)) return OpenTemporary(DirectoryOf(target_));  // the link itself is replaced
    if (!S_ISREG(st.st_mode)) {
        if (rules.special == OutputRules::Special::Refuse) return false;
        special_ = true;
        return OpenInPlace(target_, false);
    }
    if (!OpenTemporary(DirectoryOf(target_))) return OpenInPlace(target_, true);
    TakeOverOwnerAndMode(file_->Descriptor(), st);
    // Blocks shared with another name (a hard link) are not freed by the rename.
    if (st.st_nlink == 1) replacedBytes_ = static_cast<std::int64_t>(st.st_blocks) * 512;
    return true;
}

// The new file gets the mode an ordinary create gives (0666 less the umask,
// a folder's default ACL): it is created with that mode under a fresh name,
// rather than made 0600 by mkstemp and changed, which needs the umask read by
// setting it, and that is seen by every thread creating files meanwhile.
bool ReplacingOutput::OpenTemporary(const std::string& dir) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random {std::random_device {}()};
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name = dir + "/.vantrel-";
        std::uint64_t bits = random();
        for (int i = 0; i < 8; ++i, bits /= sizeof kLetters - 1) name += kLetters[bits % (sizeof kLetters - 1)];
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temp_ = std::move(name);
            file_->Adopt(fd, temp_);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Opens the target itself for writing (emptied when `empty`). Opening a FIFO
// waits for a reader; an interrupt request ends the wait.
bool ReplacingOutput::OpenInPlace(const std::string& path, bool empty) {
    int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (empty ? O_TRUNC : 0);
    int fd;
    do {
        fd = ::open(path.c_str(), flags);
    } while (fd < 0 && errno == EINTR && !PendingInterrupt());
    if (fd < 0) return false;
    file_->Adopt(fd, path);
    return true;
}

bool ReplacingOutput::Finish() {
    if (!IsOpen()) return false;
    if (into_) {
        finished_ = true;
        return true;
    }
    if (!file_->Close()) {
        Discard();
        return false;
    }
    finished_ = true;
    return true;
}

bool ReplacingOutput::Commit() {
    if (!finished_ && !Finish()) return false;
    // Moved in from elsewhere, nothing that appeared at the name meanwhile is replaced.
    const auto moved = [this] {
        return elsewhere_ ? ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0
                          : ::rename(temp_.c_str(), target_.c_str()) == 0;
    };
    bool ok = temp_.empty() || moved();
    if (!ok) {
        Discard();
        return false;
    }
    temp_.clear();
    Reset();
    return true;
}

void ReplacingOutput::Discard() {
    if (!active_) return;
    if (into_) {
        Reset();
        return;
    }
    file_->Close();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    Reset();
}

void ReplacingOutput::Reset() {
    active_ = false;
    elsewhere_ = false;
    into_ = false;
    finished_ = false;
    special_ = false;
    replacedBytes_ = 0;
}

}  // namespace platform
