// SPDX-License-Identifier: MIT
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

#include "platform/FileTimes.h"
#include "platform/Interrupt.h"

namespace platform {

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool NameTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool DeleteFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0;
}

std::int64_t FileLength(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;  // the reason for a caller's message
        return -1;
    }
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
    status.modifiedNs = st.st_mtim.tv_nsec;
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.inode = static_cast<std::uint64_t>(st.st_ino);
    status.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return status;
}

bool TakePermissionsAndTime(const File& file, const FileStatus& source) {
    const timespec times[2] = {{0, UTIME_OMIT}, {source.modified, static_cast<long>(source.modifiedNs)}};
    const bool permissions = ::fchmod(file.Descriptor(), source.mode & 0777) == 0;
    return ::futimens(file.Descriptor(), times) == 0 && permissions;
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

// A fresh name for a temporary file in `dir`, of a random part that makes it
// unlikely to be taken; who makes the file tries again when it is.
constexpr int kTempAttempts = 100;
std::string TemporaryName(const std::string& dir) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random {std::random_device {}()};
    std::string name = dir + "/.vantrel-";
    std::uint64_t bits = random();
    for (int i = 0; i < 8; ++i, bits /= sizeof kLetters - 1) name += kLetters[bits % (sizeof kLetters - 1)];
    return name;
}

// Gives the new file `fd` the owner, group and permission bits of the file it
// replaces. Only the read, write and execute bits: set-user-ID, set-group-ID
// and sticky belong to the content they were given to, not to new content.
void TakeOverOwnerAndMode(int fd, const struct stat& old) {
    const bool owner = old.st_uid == ::geteuid() && old.st_gid == ::getegid();
    // Failures are expected for a process that may not give files away; the
    // group alone may still be allowed, and the file then stays ours.
    if (!owner && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    ::fchmod(fd, old.st_mode & kPermissionBits);
}

}  // namespace

std::string NameIn::Path() const {
    const std::string& folderPath = folder ? folder->Path() : std::string();
    return folderPath.empty() || folderPath.back() == '/' ? folderPath + name : folderPath + "/" + name;
}

int ReplacingOutput::TargetDir() const { return at_ ? at_->Descriptor() : AT_FDCWD; }
int ReplacingOutput::TempDir() const { return tempAt_ ? tempAt_->Descriptor() : AT_FDCWD; }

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

bool ReplacingOutput::Open(const NameIn& at, File& file, OutputRules rules) {
    Discard();
    file_ = &file;
    file.Close();
    active_ = true;
    at_ = at.folder;
    tempAt_ = at.folder;
    // A link at the name is never followed here: the walk to the folder
    // followed none either.
    target_ = at.name;
    rules.link = OutputRules::Link::Replace;
    if (!at_ || !OpenFor(rules)) {
        Discard();
        return false;
    }
    return true;
}

bool ReplacingOutput::OpenElsewhere(std::shared_ptr<const Folder> folder) {
    Discard();
    file_ = &own_;
    active_ = true;
    elsewhere_ = true;
    tempAt_ = std::move(folder);
    if (!tempAt_ || !(OpenUnnamed(".") || OpenTemporary("."))) {
        Discard();
        return false;
    }
    return true;
}

bool ReplacingOutput::CommitAt(const NameIn& at) {
    if (!elsewhere_ || !tempAt_ || !at) {
        Discard();
        return false;
    }
    at_ = at.folder;
    target_ = at.name;
    return Commit();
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
    if (target_.empty() || taken || errno != ENOENT || !(OpenUnnamed(folder) || OpenTemporary(folder))) {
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
    if (::fstatat(TargetDir(), target_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Nothing there yet: a new file, which must come whole or not at all.
        return errno == ENOENT && (OpenUnnamed(DirectoryOf(target_)) || OpenTemporary(DirectoryOf(target_)));
    }
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // The link itself is replaced; so is a special file where the rules say so.
    const bool special = !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode);
    if (S_ISLNK(st.st_mode) || (special && rules.special == OutputRules::Special::Replace))
        return OpenTemporary(DirectoryOf(target_));
    if (special) {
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

// A new file with no name in `dir` (false where the file system makes none):
// Commit links it in under the target's name; discarded, or left behind by a
// process that ends, it is gone with its descriptor, wherever `dir` has been
// moved meanwhile. Only where Commit can name it for certain: linking a
// descriptor by itself may be refused to a process without the right to read
// any folder, and then its /proc name is the one way left; without /proc the
// file gets a temporary name instead, rather than failing at Commit.
bool ReplacingOutput::OpenUnnamed(const std::string& dir) {
    static const bool canName = ::access("/proc/self/fd", X_OK) == 0;
    if (!canName) return false;
    const int fd = ::openat(TempDir(), dir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    unnamed_ = true;
    file_->AdoptPositioned(fd, target_);
    return true;
}

// Gives the unnamed file its first name, `name`: false when that fails (EEXIST
// when something is there). Linking an open descriptor by itself needs a recent
// system or the right to read any folder; its /proc name does it elsewhere.
bool ReplacingOutput::LinkUnnamed(const std::string& name) const {
    const int fd = file_->Descriptor();
    if (::linkat(fd, "", TargetDir(), name.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EPERM && errno != ENOENT) return false;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), TargetDir(), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Links the unnamed file in under the target and closes it. Something that
// appeared at the name meanwhile is replaced (by way of a temporary name beside
// it), unless the output was opened elsewhere, which replaces nothing.
bool ReplacingOutput::CommitUnnamed() {
    bool linked = LinkUnnamed(target_);
    std::string temp;
    for (int attempt = 0; !linked && errno == EEXIST && !elsewhere_ && attempt < kTempAttempts; ++attempt) {
        temp = TemporaryName(DirectoryOf(target_));
        linked = LinkUnnamed(temp);
    }
    if (!linked) return false;
    const std::string& named = temp.empty() ? target_ : temp;
    if (!file_->Close() || (!temp.empty() && ::renameat(TargetDir(), temp.c_str(), TargetDir(), target_.c_str()) != 0)) {
        ::unlinkat(TargetDir(), named.c_str(), 0);
        return false;
    }
    return true;
}

// The new file gets the mode an ordinary create gives (0666 less the umask,
// a folder's default ACL): it is created with that mode under a fresh name,
// rather than made 0600 by mkstemp and changed, which needs the umask read by
// setting it, and that is seen by every thread creating files meanwhile.
bool ReplacingOutput::OpenTemporary(const std::string& dir) {
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string name = TemporaryName(dir);
        int fd = ::openat(TempDir(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temp_ = std::move(name);
            file_->AdoptPositioned(fd, temp_);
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
        fd = ::openat(TargetDir(), path.c_str(), flags);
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
    // An unnamed file stays open: closed, it would be gone. It is kept in the
    // output's own File, so that a caller's File is free for the next file.
    if (unnamed_) {
        if (file_ != &own_) {
            own_ = std::move(*file_);
            file_ = &own_;
        }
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
        return ::renameat2(TempDir(), temp_.c_str(), TargetDir(), target_.c_str(), elsewhere_ ? RENAME_NOREPLACE : 0) ==
               0;
    };
    bool ok = unnamed_ ? CommitUnnamed() : temp_.empty() || moved();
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
        ::unlinkat(TempDir(), temp_.c_str(), 0);
        temp_.clear();
    }
    Reset();
}

void ReplacingOutput::Reset() {
    at_.reset();
    tempAt_.reset();
    active_ = false;
    elsewhere_ = false;
    into_ = false;
    unnamed_ = false;
    finished_ = false;
    special_ = false;
    replacedBytes_ = 0;
}

}  // namespace platform
