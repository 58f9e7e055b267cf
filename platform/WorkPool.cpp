// SPDX-License-Identifier: MIT
// The work pool: one list of live work under one lock, workers that take
// parts from it until the pool stops, and an owner that helps while it waits.
#include "platform/WorkPool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/Threads.h"

namespace platform {

namespace {
std::thread StartWorker(std::function<void()> body) { return StartWorkerThread(std::move(body)); }
}  // namespace

WorkPool::WorkPool(unsigned threads) : WorkPool(threads, StartWorker) {}

WorkPool::WorkPool(unsigned threads, ThreadStarter start)
    : threads_(threads < 1 ? 1 : threads), start_(std::move(start)) {}

WorkPool::~WorkPool() { Join(); }

void WorkPool::Start() {
    if (startTried_) return;
    startTried_ = true;
    {
        const std::lock_guard lock(mutex_);
        if (stop_) return;
    }
    workers_.reserve(threads_ - 1);  // so that keeping a started thread cannot fail
    // A system that refuses further threads leaves the work to those started
    // and to the owner, who runs every part it waits for itself.
    try {
        for (unsigned w = 1; w < threads_; ++w) workers_.push_back(start_([this, w] { WorkerLoop(w); }));
    } catch (const std::system_error&) {
    }
}

void WorkPool::Submit(std::shared_ptr<PoolWork> work, std::size_t parts, std::int64_t cost) {
    bool start = false, dropped = false;
    {
        const std::lock_guard lock(mutex_);
        work->next_ = 0;
        work->finished_ = 0;
        work->error_ = nullptr;
        work->cost_ = cost;
        dropped = stop_ && parts > 0;
        work->parts_ = dropped ? 0 : parts;
        if (work->parts_ > 0) {
            live_.push_back(work);
            start = !startTried_ && threads_ > 1 && QueuedParts() > 1;
        }
    }
    if (dropped) work->Cancel();  // the pool has stopped
    if (dropped || parts == 0) return;
    if (start) Start();
    if (parts > 1)
        work_.notify_all();
    else
        work_.notify_one();
}

void WorkPool::Wait(PoolWork& work) {
    std::unique_lock lock(mutex_);
    while (work.finished_ < work.parts_) {
        if (!RunOne(lock, 0, false)) ended_.wait(lock);
    }
    if (work.error_) std::rethrow_exception(std::exchange(work.error_, nullptr));
}

bool WorkPool::Help() {
    std::unique_lock lock(mutex_);
    return RunOne(lock, 0, false);
}

void WorkPool::Stop() {
    std::vector<std::shared_ptr<PoolWork>> live;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        live = live_;
        for (const auto& work : live) {
            work->finished_ += work->parts_ - work->next_;
            work->next_ = work->parts_;
        }
        std::erase_if(live_, [](const auto& work) { return work->finished_ == work->parts_; });
    }
    work_.notify_all();
    ended_.notify_all();
    // Outside the lock: a work may take locks of its own that its parts hold
    // while they call the pool.
    for (const auto& work : live) work->Cancel();
}

void WorkPool::Join() {
    Stop();
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
}

bool WorkPool::RunOne(std::unique_lock<std::mutex>& lock, unsigned worker, bool costliest) {
    PoolWork* work = NextQueued(costliest);
    if (!work) return false;
    const std::size_t part = work->next_++;
    lock.unlock();
    std::exception_ptr error;
    try {
        work->RunPart(part, worker);
    } catch (...) {
        // Kept for the work's waiter, who raises it on its own thread.
        error = std::current_exception();
    }
    lock.lock();
    if (error && !work->error_) work->error_ = error;
    if (std::shared_ptr<PoolWork> ended = EndPart(*work)) {
        // The last hold may destroy the work: not under the lock.
        lock.unlock();
        ended.reset();
        lock.lock();
    }
    return true;
}

PoolWork* WorkPool::NextQueued(bool costliest) const {
    PoolWork* pick = nullptr;
    for (const auto& work : live_) {
        if (work->next_ == work->parts_) continue;
        if (!costliest) return work.get();
        if (!pick || work->cost_ > pick->cost_) pick = work.get();
    }
    return pick;
}

std::shared_ptr<PoolWork> WorkPool::EndPart(PoolWork& work) {
    if (++work.finished_ < work.parts_) return nullptr;
    ended_.notify_all();
    const auto at = std::find_if(live_.begin(), live_.end(), [&work](const auto& w) { return w.get() == &work; });
    if (at == live_.end()) return nullptr;  // dropped by Stop meanwhile
    std::shared_ptr<PoolWork> hold = std::move(*at);
    live_.erase(at);
    return hold;
}

std::size_t WorkPool::QueuedParts() const {
    std::size_t parts = 0;
    for (const auto& work : live_) parts += work->parts_ - work->next_;
    return parts;
}

void WorkPool::WorkerLoop(unsigned worker) {
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!RunOne(lock, worker, true)) work_.wait(lock);
    }
}

}  // namespace platform
