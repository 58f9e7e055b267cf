// POSIX implementation of the binary file service. Reads and writes retry on
// EINTR (unless an interrupt request is pending) and loop until the whole
// count has moved, so a short count always means end of file, a real error or
// an interrupt.
#include "platform/File.h"

#include "platform/Interrupt.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

bool File::OpenRead(const std::string& path) {
    Close();
    path_ = path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

bool File::Create(const std::string& path) {
    Close();
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
}

bool File::OpenRegular(const std::string& path) {
    Close();
    path_ = path;
    // O_NONBLOCK lets a FIFO open without a writer; it is then refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, O_RDONLY) != 0) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    fd_ = fd;
    return true;
}

bool File::OpenExisting(const std::string& path) {
    Close();
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    return fd_ >= 0;
}

bool File::IsRegular() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

void File::Adopt(int fd, std::string path) {
    Close();
    fd_ = fd;
    path_ = std::move(path);
}

bool File::Duplicate(const File& other) {
    Close();
    if (other.fd_ < 0) return false;
    fd_ = ::fcntl(other.fd_, F_DUPFD_CLOEXEC, 0);
    path_ = other.path_;
    return fd_ >= 0;
}

namespace {
// Moves `count` bytes by calling `io(done)` (the byte count moved so far) until
// all have moved, the end is met (0) or an error other than a retried EINTR.
template <typename Io>
std::int64_t MoveAll(std::size_t count, Io io) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = io(done);
        if (n < 0) {
            if (errno == EINTR && !PendingInterrupt()) continue;
            return done > 0 ? static_cast<std::int64_t>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}
}  // namespace

std::int64_t File::Read(void* buffer, std::size_t count) {
    if (fd_ < 0) return -1;
    auto* p = static_cast<unsigned char*>(buffer);
    return MoveAll(count, [&](std::size_t done) { return ::read(fd_, p + done, count - done); });
}

std::int64_t File::ReadAt(void* buffer, std::size_t count, std::int64_t offset) const {
    if (fd_ < 0 || offset < 0) return -1;
    auto* p = static_cast<unsigned char*>(buffer);
    return MoveAll(count, [&](std::size_t done) {
        return ::pread(fd_, p + done, count - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    });
}

std::int64_t File::Write(const void* buffer, std::size_t count) {
    if (fd_ < 0) return -1;
    const auto* p = static_cast<const unsigned char*>(buffer);
    return MoveAll(count, [&](std::size_t done) { return ::write(fd_, p + done, count - done); });
}

std::int64_t File::Position() const {
    if (fd_ < 0) return -1;
    return ::lseek(fd_, 0, SEEK_CUR);
}

std::int64_t File::Size() const {
    if (fd_ < 0) return -1;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool File::Seek(std::int64_t offset) {
    if (fd_ < 0 || offset < 0) return false;
    return ::lseek(fd_, offset, SEEK_SET) == offset;
}

bool File::Truncate(std::int64_t size) {
    return fd_ >= 0 && size >= 0 && ::ftruncate(fd_, size) == 0;
}

bool File::Eof() const {
    std::int64_t pos = Position();
    std::int64_t size = Size();
    return pos < 0 || size < 0 || pos >= size;
}

bool File::Close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
}

}  // namespace platform
