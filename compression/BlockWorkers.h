// SPDX-License-Identifier: MIT
// A set of threads that run the jobs of batches (one job per block) for one
// file operation. The calling thread submits batches in file order, waits for
// the oldest and works on queued jobs itself while it waits, so `threads`
// threads compute in all and the caller keeps every file access, caption and
// hook call. Destroying the set stops it: jobs not yet started are dropped,
// running ones finish, and every thread is joined before the batches' memory
// can go away.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace compression {

class BlockWorkers {
public:
    // The jobs 0 .. jobs-1 of one batch. `run(job, worker)` must not throw;
    // `worker` (0 .. threads-1) tells which thread runs it, so each can have
    // its own scratch state (0 is the calling thread).
    struct Batch {
        std::function<void(std::size_t job, unsigned worker)> run;
        std::size_t jobs = 0;

    private:
        friend class BlockWorkers;
        std::size_t next_ = 0;      // first job not yet taken
        std::size_t finished_ = 0;  // jobs completed
    };

    // `threads` >= 1 counts the calling thread; the others start when the
    // first batch with more than one job is submitted.
    explicit BlockWorkers(unsigned threads) : threads_(threads < 1 ? 1 : threads) {}
    ~BlockWorkers();
    BlockWorkers(const BlockWorkers&) = delete;
    BlockWorkers& operator=(const BlockWorkers&) = delete;

    unsigned Threads() const { return threads_; }
    // Queues the batch's jobs behind those already queued. The batch must stay
    // in place until Wait(batch) returned or the set is destroyed.
    void Submit(Batch& batch);
    // Returns once every job of `batch` has finished, running queued jobs (of
    // any batch, oldest first) on the calling thread meanwhile.
    void Wait(Batch& batch);

private:
    // Takes the next job of the oldest batch with jobs left and runs it with
    // the lock released; false when no job is queued.
    bool RunOne(std::unique_lock<std::mutex>& lock, unsigned worker);
    void WorkerLoop(unsigned worker);

    const unsigned threads_;
    std::mutex mutex_;
    std::condition_variable work_;      // a job was queued, or stop
    std::condition_variable finished_;  // a batch's last job finished
    std::deque<Batch*> queue_;          // batches with jobs not yet taken
    bool stop_ = false;
    std::vector<std::thread> started_;
};

}  // namespace compression
