// SPDX-License-Identifier: MIT
#include "compression/OverlappedFiles.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "platform/Threads.h"

namespace compression {

// A sleeping thread is woken once half the queue's blocks wait for it, so it
// then transfers several blocks per wake-up while the caller goes on filling
// or taking the other half.
OverlappedFiles::OverlappedFiles(platform::File& in, platform::File& out, std::size_t blockSize, std::size_t depth)
    : in_(in), out_(out), blockSize_(blockSize), batch_(std::max<std::size_t>(depth / 2, 1)) {}

std::unique_ptr<OverlappedFiles> OverlappedFiles::Start(platform::File& in, platform::File& out,
                                                        std::size_t blockSize, std::size_t depth) {
    try {
        std::unique_ptr<OverlappedFiles> files(new OverlappedFiles(in, out, blockSize, depth));
        // Each way, `depth` blocks queued and one more with the caller.
        files->memory_.reserve(2 * (depth + 1));
        for (std::size_t k = 0; k < 2 * (depth + 1); ++k) {
            files->memory_.emplace_back(new std::uint8_t[blockSize]);
            (k % 2 ? files->freeIn_ : files->freeOut_).push_back(files->memory_.back().get());
        }
        files->filling_ = files->freeOut_.back();
        files->freeOut_.pop_back();
        files->thread_ = platform::StartWorkerThread([raw = files.get()] { raw->Run(); });
        return files;
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    return nullptr;  // short of memory or threads: the caller does the transfers itself
}

OverlappedFiles::~OverlappedFiles() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_one();
    thread_.join();
}

void OverlappedFiles::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!HasWork()) {
            idle_ = true;
            work_.wait(lock, [this] { return HasWork(); });
            idle_ = false;
        }
        if (stop_) return;
        // Writing first: the caller may be waiting for a free block to fill.
        if (!toWrite_.empty())
            WriteNext(lock);
        else
            ReadNext(lock);
        done_.notify_one();
    }
}

void OverlappedFiles::WriteNext(std::unique_lock<std::mutex>& lock) {
    const Block block = toWrite_.front();
    toWrite_.pop_front();
    writing_ = true;
    lock.unlock();
    const std::int64_t written = out_.Write(block.data, static_cast<std::size_t>(block.count));
    lock.lock();
    writing_ = false;
    freeOut_.push_back(block.data);
    if (written == block.count) return;
    // Nothing after a failed write may reach the file.
    writeFailed_ = true;
    for (const Block& dropped : toWrite_) freeOut_.push_back(dropped.data);
    toWrite_.clear();
}

void OverlappedFiles::ReadNext(std::unique_lock<std::mutex>& lock) {
    std::uint8_t* data = freeIn_.back();
    freeIn_.pop_back();
    lock.unlock();
    const std::int64_t count = in_.Read(data, blockSize_);
    lock.lock();
    readIn_.push_back({data, count});
    // The end of the file, or an error, ends the reading.
    if (count <= 0) readEnded_ = true;
}

void OverlappedFiles::Wake(std::size_t ready, bool now) {
    if (idle_ && (now || ready >= batch_)) work_.notify_one();
}

std::int64_t OverlappedFiles::Read(const std::uint8_t*& data) {
    std::unique_lock lock(mutex_);
    if (taken_) {
        freeIn_.push_back(taken_);
        taken_ = nullptr;
        if (!readEnded_) Wake(freeIn_.size(), false);
    }
    data = nullptr;
    if (endTaken_) return inEnd_;
    if (readIn_.empty()) {
        Wake(0, true);
        done_.wait(lock, [this] { return !readIn_.empty(); });
    }
    const Block block = readIn_.front();
    readIn_.pop_front();
    if (block.count <= 0) {
        freeIn_.push_back(block.data);
        endTaken_ = true;
        inEnd_ = block.count;
        return inEnd_;
    }
    taken_ = block.data;
    data = block.data;
    return block.count;
}

std::int64_t OverlappedFiles::Write(std::size_t count, bool last) {
    std::unique_lock lock(mutex_);
    if (count > 0 && !writeFailed_) {
        toWrite_.push_back({filling_, static_cast<std::int64_t>(count)});
        Wake(toWrite_.size(), last || freeOut_.empty());
        // A failed write frees every queued block, so the wait ends either way.
        done_.wait(lock, [this] { return !freeOut_.empty(); });
        filling_ = freeOut_.back();
        freeOut_.pop_back();
    }
    if (last) {
        Wake(0, true);
        done_.wait(lock, [this] { return writeFailed_ || (toWrite_.empty() && !writing_); });
    }
    return writeFailed_ ? -1 : static_cast<std::int64_t>(count);
}

}  // namespace compression
