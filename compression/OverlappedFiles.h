// SPDX-License-Identifier: MIT
// Reads an input file ahead and writes an output file behind, in blocks, on a
// thread of its own, so that a coder on the calling thread does not wait for
// either. The calling thread takes the input blocks in file order and hands
// over the output blocks in file order, exactly as it would read and write
// them itself; only the system calls move to the other thread. Meant for
// regular files, whose reads and writes never wait indefinitely (an interrupt
// reaches the calling thread, which must be able to stop the transfers).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/File.h"

namespace compression {

class OverlappedFiles {
public:
    // Starts the thread over `in` (read from its current position) and `out`
    // (written from its current position), which must stay open until the
    // object is gone; blocks of `blockSize` bytes, `depth` of them each way.
    // Returns null when memory or a thread is not to be had: the caller then
    // does the transfers itself.
    static std::unique_ptr<OverlappedFiles> Start(platform::File& in, platform::File& out, std::size_t blockSize,
                                                  std::size_t depth);
    // Stops the thread: a transfer under way finishes, queued ones are dropped.
    ~OverlappedFiles();
    OverlappedFiles(const OverlappedFiles&) = delete;
    OverlappedFiles& operator=(const OverlappedFiles&) = delete;

    // The next input block: its count as File::Read returned it (0 at the end
    // of the file, -1 on an error, and the same again on every later call);
    // `data` holds it until the next call.
    std::int64_t Read(const std::uint8_t*& data);

    // The block to fill next; it stays the caller's until Write hands it over.
    std::uint8_t* OutputBlock() const { return filling_; }
    // Queues the first `count` bytes of OutputBlock() for writing (none when
    // 0) and makes another block the one to fill. Returns count, or -1 when a
    // write queued before has failed (nothing more is written then). With
    // `last`, it returns once every queued block is written.
    std::int64_t Write(std::size_t count, bool last);

private:
    struct Block {
        std::uint8_t* data;
        std::int64_t count;  // bytes read into it, or to write from it
    };
    OverlappedFiles(platform::File& in, platform::File& out, std::size_t blockSize, std::size_t depth);
    void Run();
    bool HasWork() const { return stop_ || !toWrite_.empty() || (!readEnded_ && !freeIn_.empty()); }
    // Wakes the thread when it sleeps and `ready` blocks of work have
    // gathered for it, or at once when `now` (the caller is about to wait
    // for it). Waking it per block would cost a switch to it per block.
    void Wake(std::size_t ready, bool now);
    // One transfer, with the lock held on entry and on return.
    void WriteNext(std::unique_lock<std::mutex>& lock);
    void ReadNext(std::unique_lock<std::mutex>& lock);

    platform::File& in_;
    platform::File& out_;
    const std::size_t blockSize_;
    const std::size_t batch_;  // blocks of work that wake the sleeping thread
    std::vector<std::unique_ptr<std::uint8_t[]>> memory_;

    std::mutex mutex_;
    std::condition_variable work_;  // the thread has something to do, or stop
    std::condition_variable done_;  // a block was read or written
    bool stop_ = false;
    bool idle_ = false;  // the thread sleeps on work_
    // Input: blocks free to read into, blocks read and not yet taken, the
    // block the caller holds; whether the thread has read the last block, and
    // whether the caller has taken it (then inEnd_ is its count).
    std::vector<std::uint8_t*> freeIn_;
    std::deque<Block> readIn_;
    std::uint8_t* taken_ = nullptr;
    bool readEnded_ = false;
    bool endTaken_ = false;
    std::int64_t inEnd_ = 0;
    // Output: blocks free to fill, blocks waiting to be written, whether one
    // is being written, and whether a write failed.
    std::vector<std::uint8_t*> freeOut_;
    std::deque<Block> toWrite_;
    bool writing_ = false;
    bool writeFailed_ = false;
    std::uint8_t* filling_ = nullptr;

    std::thread thread_;
};

}  // namespace compression
