// SPDX-License-Identifier: MIT
#include "compression/BlockWorkers.h"

#include <system_error>

#include "platform/Threads.h"

namespace compression {

BlockWorkers::~BlockWorkers() {
    {
        // Set under the lock, so a worker between its check of stop_ and its wait cannot miss the
        // wake-up.
        std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    work_.notify_all();
    for (std::thread& t : started_) t.join();
}

void BlockWorkers::Submit(Batch& batch) {
    batch.next_ = 0;
    batch.finished_ = 0;
    // An empty batch must not be queued: next_ would pass jobs without ever equalling it, so
    // RunOne would never remove it.
    if (batch.jobs == 0) return;
    bool startThreads;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(&batch);
        startThreads = started_.empty() && threads_ > 1 && (batch.jobs > 1 || queue_.size() > 1);
    }
    if (startThreads) {
        started_.reserve(threads_ - 1);
        // A system that refuses further threads leaves the work to those
        // started (and to the calling thread).
        try {
            for (unsigned w = 1; w < threads_; ++w)
                started_.push_back(platform::StartWorkerThread([this, w] { WorkerLoop(w); }));
        } catch (const std::system_error&) {
        }
    }
    work_.notify_all();
}

void BlockWorkers::Wait(Batch& batch) {
    std::unique_lock lock(mutex_);
    while (batch.finished_ < batch.jobs) {
        // Nothing queued means this batch's remaining jobs are running on other threads.
        if (!RunOne(lock, 0)) finished_.wait(lock);
    }
}

bool BlockWorkers::RunOne(std::unique_lock<std::mutex>& lock, unsigned worker) {
    if (queue_.empty()) return false;
    Batch& batch = *queue_.front();
    const std::size_t job = batch.next_++;
    // Removed when its last job is taken, not finished: with 3 jobs, as next_ goes from 2 to 3.
    if (batch.next_ == batch.jobs) queue_.pop_front();
    lock.unlock();
    batch.run(job, worker);
    lock.lock();
    // Counted under the lock as the last use of batch here: once it is complete, Wait may return
    // and the owner may free it.
    if (++batch.finished_ == batch.jobs) finished_.notify_all();
    return true;
}

void BlockWorkers::WorkerLoop(unsigned worker) {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!RunOne(lock, worker)) work_.wait(lock);
    }
}

}  // namespace compression
