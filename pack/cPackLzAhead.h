// SPDX-License-Identifier: MIT
// The work TPackLz does ahead on other threads while it packs: compressing
// the files that come after the one being stored (cPackUnpackAhead does the
// same for unpacking). Each task codes one file on one thread
// with a compressor of its own, quiet (no captions shown, no messages run:
// its steps are reported to the calling thread). Only a task that succeeded
// is used; any other is coded again on the calling thread at its turn, so
// that failures, exceptions and their texts are exactly those of one thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "compression/LZRW1.h"
#include "pack/cPack.h"
#include "pack/cPackWorkers.h"
#include "platform/FileSystem.h"

namespace pack {

// Compresses one file into a new temporary "PCK" file.
class TCompressAhead : public TAheadTask {
public:
    struct Job {
        std::string input;
        compression::TCompressMode mode = compression::TCompressMode::Good;
        bool check = false;  // compute the CRC of the bytes read
        friend bool operator==(const Job&, const Job&) = default;
    };
    explicit TCompressAhead(Job job) : job_(std::move(job)) {}
    ~TCompressAhead() override;

    const Job& job() const { return job_; }
    // After Wait: whether the file was compressed, and what that gave.
    bool ok() const { return ok_; }
    const compression::Tlzrw1& compressor() const { return lz_; }
    std::uint32_t crc() const { return crc_; }
    std::int64_t size() const { return size_; }
    // The file as it was while it was compressed.
    const platform::FileStatus& source() const { return source_; }
    // Hands over the compressed form: a file in memory when `memory` comes
    // back open, else the temporary file returned (the caller deletes it
    // from now on).
    std::string TakeOutput(platform::File& memory);

    // Files up to this size are compressed into memory rather than into a
    // temporary file: that spares the file system a file made, renamed,
    // opened and deleted for each of many small files. The window of files
    // compressed ahead bounds the memory held.
    static constexpr std::int64_t kInMemory = 4 << 20;

private:
    void Run() override;

    const Job job_;
    compression::Tlzrw1 lz_;
    platform::File memory_;
    std::string output_;
    bool ok_ = false;
    std::uint32_t crc_ = 0;
    std::int64_t size_ = 0;
    platform::FileStatus source_;
};

// The files of a Pack compressed ahead: a window of tasks over FileList. The
// window reaches far enough that one long file coded on one thread does not
// leave the others idle for want of files: it holds at least two files per
// thread and goes on while it holds fewer than kFiles files and kBytes bytes
// of input. Each task's cost is its file's size, so that the workers start
// the longest files of the window first; the stored order stays FileList's.
class TPackAhead {
public:
    static constexpr std::size_t kFiles = 64;
    static constexpr std::int64_t kBytes = 16 << 20;

    TPackAhead(unsigned threads, const std::vector<std::string>& files)
        : workers_(threads), files_(files), least_(2 * static_cast<std::size_t>(threads)) {}
    ~TPackAhead();
    TPackAhead(const TPackAhead&) = delete;
    TPackAhead& operator=(const TPackAhead&) = delete;

    // The task of file `index`, when one was started for this job; tasks of
    // files before it are dropped and the window moves on past it.
    std::shared_ptr<TCompressAhead> Take(std::size_t index, const TCompressAhead::Job& job);
    // Starts tasks up to the window's end, as `jobOf(file)` describes them.
    template <typename JobOf>
    void Fill(std::size_t index, JobOf jobOf) {
        if (next_ < index) next_ = index;
        while (next_ < files_.size() && (next_ < index + least_ || (pending_.size() < kFiles && bytes_ < kBytes))) {
            // A file that cannot be measured costs nothing here; it fails at its turn.
            const std::int64_t size = std::max<std::int64_t>(0, platform::FileLength(files_[next_]));
            auto task = std::make_shared<TCompressAhead>(jobOf(files_[next_]));
            pending_.push_back({next_++, task, size});
            bytes_ += size;
            workers_.Submit(task, size);
        }
    }

private:
    struct Pending {
        std::size_t index;
        std::shared_ptr<TCompressAhead> task;
        std::int64_t size;
    };
    // Drops the first pending task from the window.
    std::shared_ptr<TCompressAhead> PopFront();

    TAheadWorkers workers_;  // first made, last gone: joined after the tasks are dropped
    const std::vector<std::string>& files_;
    std::deque<Pending> pending_;
    std::int64_t bytes_ = 0;  // input bytes of the pending tasks
    std::size_t next_ = 0;    // index of the next file to start
    std::size_t least_;       // files the window holds at least
};

}  // namespace pack
