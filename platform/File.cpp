// SPDX-License-Identifier: MIT
// POSIX implementation of the binary file service. Reads and writes retry on
// EINTR (unless an interrupt request is pending) and loop until the whole
// count has moved, so a short count always means end of file, a real error or
// an interrupt. A file opened here follows its own position, once known, as
// it reads, writes and seeks, so asking for it again costs no system call.
#include "platform/File.h"

#include "platform/Interrupt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        kind_ = other.kind_;
        path_ = std::move(other.path_);
        pos_ = other.pos_;
        partOffset_ = other.partOffset_;
        partLength_ = other.partLength_;
        buffer_ = std::move(other.buffer_);
        other.fd_ = -1;
        other.kind_ = Kind::Opened;
    }
    return *this;
}

bool File::Take(int fd, std::string path, Kind kind) {
    buffer_.reset();
    fd_ = fd;
    kind_ = kind;
    path_ = std::move(path);
    pos_ = -1;  // asked once (a FIFO or device has none)
    return fd_ >= 0;
}

bool File::OpenRead(const std::string& path) {
    Close();
    return Take(::open(path.c_str(), O_RDONLY | O_CLOEXEC), path, Kind::Opened);
}

bool File::Create(const std::string& path) {
    Close();
    return Take(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666), path, Kind::Opened);
}

bool File::CreateNew(const std::string& path, unsigned mode) {
    Close();
    return Take(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)),
                path, Kind::Opened);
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
    return Take(fd, path, Kind::Opened);
}

bool File::OpenExisting(const std::string& path) {
    Close();
    return Take(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC), path, Kind::Opened);
}

bool File::CreateInMemory(const std::string& name) {
    Close();
    return Take(::memfd_create(name.c_str(), MFD_CLOEXEC), name, Kind::Opened);
}

bool File::IsRegular() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

bool File::IsFolder() const {
    struct stat st {};
    // A part holds the bytes of a file read from it: never a folder.
    return fd_ >= 0 && !IsPart() && ::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode);
}

void File::Adopt(int fd, std::string path) {
    Close();
    Take(fd, std::move(path), Kind::Adopted);
}

void File::AdoptPositioned(int fd, std::string path) {
    Close();
    Take(fd, std::move(path), Kind::Opened);
}

bool File::Duplicate(const File& other) {
    Close();
    path_ = other.path_;
    if (other.fd_ < 0 || other.IsPart()) return false;
    return Take(::fcntl(other.fd_, F_DUPFD_CLOEXEC, 0), other.path_, Kind::Reader);
}

bool File::OpenPart(const File& whole, std::int64_t offset, std::int64_t length) {
    Close();
    path_ = whole.path_;
    if (whole.fd_ < 0 || offset < 0 || length < 0) return false;
    Take(whole.fd_, whole.path_, Kind::Part);
    pos_ = 0;
    partOffset_ = (whole.IsPart() ? whole.partOffset_ : 0) + offset;
    partLength_ = length;
    return true;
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

bool File::BufferReads(std::size_t size) {
    if (fd_ < 0 || size == 0 || !(kind_ == Kind::Opened || IsPart()) || Position() < 0) return false;
    auto buffer = std::make_unique<ReadBuffer>();
    buffer->bytes.reset(new (std::nothrow) std::uint8_t[size]);
    if (!buffer->bytes) return false;
    buffer->size = size;
    buffer_ = std::move(buffer);
    return true;
}

// What the buffer holds at the position is copied; the rest is read straight
// into `to` when it is at least a buffer long, else through the buffer.
std::int64_t File::ReadBuffered(std::uint8_t* to, std::size_t count) {
    ReadBuffer& b = *buffer_;
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t held = b.start + static_cast<std::int64_t>(b.count) - pos_;
        if (pos_ >= b.start && held > 0) {
            const std::size_t n = std::min(count - done, static_cast<std::size_t>(held));
            std::memcpy(to + done, b.bytes.get() + (pos_ - b.start), n);
            pos_ += static_cast<std::int64_t>(n);
            done += n;
            continue;
        }
        const bool straight = count - done >= b.size;
        const std::int64_t got = straight ? ReadAt(to + done, count - done, pos_) : ReadAt(b.bytes.get(), b.size, pos_);
        if (got < 0) return done > 0 ? static_cast<std::int64_t>(done) : -1;
        if (straight) {
            // All that was asked for, or the end of the file.
            pos_ += got;
            done += static_cast<std::size_t>(got);
            break;
        }
        b.start = pos_;
        b.count = static_cast<std::size_t>(got);
        if (got == 0) break;
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t File::Read(void* buffer, std::size_t count) {
    if (fd_ < 0 || kind_ == Kind::Reader) return -1;
    if (buffer_) return ReadBuffered(static_cast<std::uint8_t*>(buffer), count);
    if (IsPart()) {
        const std::int64_t got = ReadAt(buffer, count, pos_);
        if (got > 0) pos_ += got;
        return got;
    }
    auto* p = static_cast<unsigned char*>(buffer);
    const std::int64_t got = MoveAll(count, [&](std::size_t done) { return ::read(fd_, p + done, count - done); });
    // A count of -1 moved nothing; any other is how far the position moved.
    if (pos_ >= 0 && got > 0) pos_ += got;
    return got;
}

std::int64_t File::ReadAt(void* buffer, std::size_t count, std::int64_t offset) const {
    if (fd_ < 0 || offset < 0) return -1;
    if (IsPart()) {
        // Nothing is read beyond the part: its end is the end of file.
        if (offset >= partLength_) return 0;
        count = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), partLength_ - offset));
        offset += partOffset_;
    }
    auto* p = static_cast<unsigned char*>(buffer);
    return MoveAll(count, [&](std::size_t done) {
        return ::pread(fd_, p + done, count - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    });
}

std::int64_t File::Write(const void* buffer, std::size_t count) {
    if (fd_ < 0 || kind_ == Kind::Reader || IsPart() || buffer_) return -1;
    const auto* p = static_cast<const unsigned char*>(buffer);
    const std::int64_t got = MoveAll(count, [&](std::size_t done) { return ::write(fd_, p + done, count - done); });
    if (pos_ >= 0 && got > 0) pos_ += got;
    return got;
}

std::int64_t File::Position() const {
    if (fd_ < 0) return -1;
    if ((kind_ == Kind::Opened || IsPart()) && pos_ >= 0) return pos_;
    const std::int64_t pos = ::lseek(fd_, 0, SEEK_CUR);
    if (kind_ == Kind::Opened) pos_ = pos;  // -1 (none) stays unknown
    return pos;
}

std::int64_t File::Size() const {
    if (fd_ < 0) return -1;
    if (IsPart()) return partLength_;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool File::Seek(std::int64_t offset) {
    if (fd_ < 0 || offset < 0 || kind_ == Kind::Reader) return false;
    if (IsPart() || buffer_) {
        pos_ = offset;
        return true;
    }
    const bool moved = ::lseek(fd_, offset, SEEK_SET) == offset;
    if (kind_ == Kind::Opened) pos_ = moved ? offset : -1;
    return moved;
}

bool File::Truncate(std::int64_t size) {
    return fd_ >= 0 && (kind_ == Kind::Opened || kind_ == Kind::Adopted) && size >= 0 && ::ftruncate(fd_, size) == 0;
}

bool File::Eof() const {
    std::int64_t pos = Position();
    std::int64_t size = Size();
    return pos < 0 || size < 0 || pos >= size;
}

bool File::Close() {
    if (fd_ < 0) return true;
    // A part's descriptor belongs to the whole file.
    int rc = IsPart() ? 0 : ::close(fd_);
    fd_ = -1;
    buffer_.reset();
    kind_ = Kind::Opened;
    return rc == 0;
}

}  // namespace platform
