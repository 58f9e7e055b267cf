// SPDX-License-Identifier: MIT
// An untyped binary file over a POSIX file descriptor: the file service that the
// compressor and the pack component are written against. Offsets are 64-bit; the
// formats' own 32-bit limits are checked where the formats are read and written.
// Every operation reports failure through its result (a negative count or false),
// never by throwing, so callers can raise the message their format prescribes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class File {
public:
    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens an existing file for reading.
    bool OpenRead(const std::string& path);
    // Creates a file for writing, emptying an existing one. A symbolic link at
    // `path` is followed, as with any ordinary create.
    bool Create(const std::string& path);
    // Creates a new file for writing with the permission bits `mode` (less
    // the umask); false, touching nothing, when anything (even a dangling
    // symbolic link) is at `path` already.
    bool CreateNew(const std::string& path, unsigned mode);
    // Opens an existing regular file for reading; false for a FIFO, device,
    // socket or folder, which it never waits on.
    bool OpenRegular(const std::string& path);
    // Opens an existing file for writing, neither creating nor emptying it,
    // and never through a symbolic link at `path`.
    bool OpenExisting(const std::string& path);
    // Creates a new empty file in memory, with no name on any disk, open for
    // reading and writing; it is gone once closed. `name` names it in
    // messages. False when the system has none to give.
    bool CreateInMemory(const std::string& name);
    // Adopts an already open descriptor (for instance from mkstemp).
    void Adopt(int fd, std::string path);
    // The same for a descriptor known to be opened without O_APPEND (a file
    // just created, say): its position is then followed here, as for a file
    // opened here, instead of asked of the system each time.
    void AdoptPositioned(int fd, std::string path);
    // Opens a second descriptor of the open file `other`, its own until
    // closed, for reading at offsets (ReadAt, OpenPart) while `other` may be
    // closed; false when `other` is not open. It shares `other`'s position,
    // which `other` keeps track of: Read, Write and Seek on it fail.
    bool Duplicate(const File& other);
    // Opens `length` bytes at `offset` of the open file `whole` for reading
    // as a file of their own: positions, size and end are the part's, and
    // the bytes are read at their offsets through `whole`'s descriptor, so
    // its position stays and several parts of one file may be read at once,
    // on any thread. `whole` must stay open until this is closed; false when
    // it is not open.
    bool OpenPart(const File& whole, std::int64_t offset, std::int64_t length);

    // From now until the file closes, reads through a buffer of `size`
    // bytes, for small records read one after another: a Read takes what the
    // buffer holds and fills it again with one read of `size` bytes at the
    // position (a longer Read goes straight to the file), and a Seek costs no
    // system call. The reads are made at offsets, so the descriptor's own
    // offset stays behind; Write fails. For a file opened here or a part;
    // false (and nothing changes) for others, when the position is not known
    // or `size` is 0.
    bool BufferReads(std::size_t size);

    bool IsOpen() const { return fd_ >= 0; }
    // True when the open file is a regular file (not a FIFO, device or socket).
    bool IsRegular() const;
    // True when what is open is a folder (which opens for reading on POSIX).
    bool IsFolder() const;
    const std::string& Path() const { return path_; }
    int Descriptor() const { return fd_; }

    // Reads up to `count` bytes; returns the count read, 0 at end of file, -1 on error.
    std::int64_t Read(void* buffer, std::size_t count);
    // Reads up to `count` bytes at `offset`, leaving the position alone, so
    // that several threads may read one open file; as Read otherwise.
    std::int64_t ReadAt(void* buffer, std::size_t count, std::int64_t offset) const;
    // Writes `count` bytes; returns the count written (short on error, -1 if nothing).
    std::int64_t Write(const void* buffer, std::size_t count);
    // Current position, or -1 on error.
    std::int64_t Position() const;
    // Size of the open file, or -1 on error.
    std::int64_t Size() const;
    bool Seek(std::int64_t offset);
    // Cuts (or extends) the open file to `size` bytes; the position stays.
    bool Truncate(std::int64_t size);
    // True when the position stands at (or past) the end of the file.
    bool Eof() const;
    // Closes the file; false when closing reported an error. Closing a closed file is a no-op.
    bool Close();

private:
    // How the descriptor is held, and who knows the position.
    enum class Kind : std::uint8_t {
        Opened,   // opened here: the position is followed in pos_ (-1: ask the system)
        Adopted,  // opened elsewhere, with flags unknown (append?): the system is asked
        Reader,   // a Duplicate: reads at offsets only
        Part,     // OpenPart: the descriptor is borrowed; pos_ is the position in the part
    };
    bool IsPart() const { return kind_ == Kind::Part; }
    // Opens the descriptor `fd` (or not, when negative) as a file of this kind.
    bool Take(int fd, std::string path, Kind kind);
    std::int64_t ReadBuffered(std::uint8_t* to, std::size_t count);

    int fd_ = -1;
    Kind kind_ = Kind::Opened;
    std::string path_;
    mutable std::int64_t pos_ = 0;
    std::int64_t partOffset_ = 0;  // where a part starts in the file, and its length
    std::int64_t partLength_ = 0;
    // BufferReads: `count` bytes of the file from offset `start` (a part's
    // offsets for a part) in `bytes`, which holds `size`.
    struct ReadBuffer {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
        std::int64_t start = 0;
        std::size_t count = 0;
    };
    std::unique_ptr<ReadBuffer> buffer_;
};

}  // namespace platform
