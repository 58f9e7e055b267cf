// SPDX-License-Identifier: MIT
// A pool of worker threads for one operation. Its owner (the one thread that
// submits, waits and stops) queues work, each of some parts that may run at
// the same time, and waits for a work while running queued parts itself, so
// that a pool of N threads keeps N threads busy with N - 1 workers. The
// workers start with signals blocked and are woken from a blocking system
// call while an interrupt is pending (platform/Threads.h); a system that
// refuses threads leaves the work to those started and to the owner.
// Stopping drops the queued parts and asks running work to end; the pool
// joins its workers when it is destroyed, on every way out of the owner's
// scope.
//
// Submit, Start and the constructor throw only what allocation throws;
// Wait raises again the first exception of the work's parts.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class WorkPool;

// Work for a WorkPool: the parts of one submission, run once each.
class PoolWork {
public:
    PoolWork() = default;
    virtual ~PoolWork() = default;
    PoolWork(const PoolWork&) = delete;
    PoolWork& operator=(const PoolWork&) = delete;

private:
    friend class WorkPool;
    // Runs part `part` on thread `worker`: 0 is the owner (waiting or
    // helping), 1 .. Threads() - 1 the pool's workers, so that each thread
    // can keep scratch state of its own. An exception ends the part; Wait
    // raises it again.
    virtual void RunPart(std::size_t part, unsigned worker) = 0;
    // The pool is stopping: parts not yet started are dropped, running ones
    // should end soon. Must not throw.
    virtual void Cancel() {}

    // Set by the pool, under its lock.
    std::size_t parts_ = 0;     // parts of the current submission
    std::size_t next_ = 0;      // first part not yet taken
    std::size_t finished_ = 0;  // parts ended (run or dropped)
    std::int64_t cost_ = 0;
    std::exception_ptr error_;  // the first exception of a part
};

// Work whose parts are the indexed jobs of one function.
class PoolJobs final : public PoolWork {
public:
    using Job = std::function<void(std::size_t job, unsigned worker)>;
    explicit PoolJobs(Job job) : job_(std::move(job)) {}

private:
    void RunPart(std::size_t part, unsigned worker) override { job_(part, worker); }

    Job job_;
};

class WorkPool {
public:
    // Starts a thread that runs `body` (for tests: one that refuses, as a
    // system out of threads does, by throwing std::system_error).
    using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

    // A pool of `threads` threads, the owner counted (at least 1).
    explicit WorkPool(unsigned threads);
    WorkPool(unsigned threads, ThreadStarter start);
    // Join().
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    unsigned Threads() const { return threads_; }
    // Starts the workers now. Otherwise they start once more than one part
    // is queued: a single part is run by the owner, who waits for it anyway.
    void Start();
    // Queues `parts` parts of `work` (again, once its earlier submission has
    // ended), whose cost is about `cost` (any unit, the same for all work of
    // the pool). A worker takes a part of the costliest queued work first
    // (the earliest of equal ones), so that a long one further on does not
    // start last and keep one thread busy alone at the end; the owner takes
    // the earliest, which it waits for next. After Stop the work is dropped.
    void Submit(std::shared_ptr<PoolWork> work, std::size_t parts = 1, std::int64_t cost = 0);
    // Returns once every part of `work`'s submission has ended, running
    // queued parts (of any work, earliest first) meanwhile; then raises the
    // first exception of its parts, if any.
    void Wait(PoolWork& work);
    // Runs the earliest queued part on the calling thread (as worker 0);
    // false when none is queued.
    bool Help();
    // Drops the queued parts (their work counts them as ended), asks the
    // work queued or running to end (Cancel) and lets the workers end once
    // their part has.
    void Stop();
    // Stop(), then waits for the workers to end.
    void Join();

private:
    // Takes a queued part and runs it with the lock released; false when
    // none is queued.
    bool RunOne(std::unique_lock<std::mutex>& lock, unsigned worker, bool costliest);
    // The queued work to take a part of next, or null.
    PoolWork* NextQueued(bool costliest) const;
    // Records that a part of `work` ended; returns the pool's hold on the
    // work when that was its last part, to be let go with the lock released.
    std::shared_ptr<PoolWork> EndPart(PoolWork& work);
    std::size_t QueuedParts() const;
    void WorkerLoop(unsigned worker);

    const unsigned threads_;
    const ThreadStarter start_;
    std::mutex mutex_;
    std::condition_variable work_;   // a part was queued, or stop
    std::condition_variable ended_;  // a work's last part ended
    // Work with parts not yet ended, in the order submitted.
    std::vector<std::shared_ptr<PoolWork>> live_;
    bool stop_ = false;
    bool startTried_ = false;  // the owner's only
    std::vector<std::thread> workers_;  // the owner's only
};

}  // namespace platform
