// SPDX-License-Identifier: MIT
#include "pack/cPackWorkers.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>

#include "platform/Threads.h"

namespace pack {

namespace {
// Raised by Step in a stopped task; ends the task's work.
struct TaskStopped {};

// How often a calling thread that waits for a worker lets the steps reported
// meanwhile run. A wake-up for every step (a block of a few KiB) costs more
// than the step's own messages are worth; a message loop needs no more.
constexpr auto kStepInterval = std::chrono::milliseconds(10);
}  // namespace

void TAheadTask::Execute(const std::function<void()>* direct) {
    {
        std::lock_guard lock(mutex_);
        if (started_ || stop_) return;
        started_ = true;
        direct_ = direct;
    }
    // Done however Run ends, so that no waiter is left waiting.
    struct MarkDone {
        TAheadTask& task;
        ~MarkDone() {
            std::lock_guard lock(task.mutex_);
            task.done_ = true;
            task.direct_ = nullptr;
            task.changed_.notify_all();
        }
    } markDone {*this};
    try {
        Run();
    } catch (const TaskStopped&) {
        // The task was stopped: its result is not wanted.
    }
}

bool TAheadTask::TakeSteps(std::unique_lock<std::mutex>& lock, const std::function<void()>& step) {
    while (steps_ > 0) {
        unsigned steps = steps_;
        steps_ = 0;
        lock.unlock();
        while (steps-- > 0) step();
        lock.lock();
    }
    return done_ || (stop_ && !started_);
}

void TAheadTask::Wait(const std::function<void()>& step) {
    Execute(&step);
    // The message hook of the tasks run here meanwhile: an exception from
    // `step` ends such a task (which then failed) and leaves the wait.
    std::exception_ptr raised;
    const std::function<void()> helping = [&step, &raised] {
        try {
            step();
        } catch (...) {
            raised = std::current_exception();
            throw;
        }
    };
    std::unique_lock lock(mutex_);
    while (!TakeSteps(lock, step)) {
        lock.unlock();
        std::shared_ptr<TAheadTask> other = pool_ ? pool_->TakeEarliest() : nullptr;
        if (other) {
            other->Execute(&helping);
            if (raised) std::rethrow_exception(raised);
        }
        lock.lock();
        if (!other) changed_.wait_for(lock, kStepInterval, [this] { return done_ || (stop_ && !started_); });
    }
}

void TAheadTask::Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
}

void TAheadTask::Step() {
    std::unique_lock lock(mutex_);
    if (stop_) throw TaskStopped();
    if (direct_) {
        // Run by the calling thread itself: its messages run at once.
        lock.unlock();
        (*direct_)();
        return;
    }
    ++steps_;
}

TAheadWorkers::TAheadWorkers(unsigned coders) {
    const unsigned workers = coders > 1 ? coders - 1 : 0;
    threads_.reserve(workers);
    // A system that refuses further threads leaves the work to those started
    // and to the calling thread, which runs the tasks it waits for itself.
    try {
        for (unsigned i = 0; i < workers; ++i) threads_.push_back(platform::StartWorkerThread([this] { WorkerLoop(); }));
    } catch (const std::system_error&) {
    }
}

TAheadWorkers::~TAheadWorkers() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        for (auto& task : queue_) task->Stop();
        for (auto& task : running_) task->Stop();
        queue_.clear();
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void TAheadWorkers::Submit(std::shared_ptr<TAheadTask> task, std::int64_t cost) {
    task->pool_ = this;
    task->cost_ = cost;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    work_.notify_one();
}

std::shared_ptr<TAheadTask> TAheadWorkers::TakeQueued(bool costliest) {
    if (queue_.empty()) return nullptr;
    auto pick = queue_.begin();
    if (costliest)
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if ((*it)->cost_ > (*pick)->cost_) pick = it;
    std::shared_ptr<TAheadTask> task = std::move(*pick);
    queue_.erase(pick);
    return task;
}

std::shared_ptr<TAheadTask> TAheadWorkers::TakeEarliest() {
    std::lock_guard lock(mutex_);
    return TakeQueued(false);
}

void TAheadWorkers::WorkerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        std::shared_ptr<TAheadTask> task = TakeQueued(true);
        running_.push_back(task);
        lock.unlock();
        task->Execute();
        lock.lock();
        running_.erase(std::find(running_.begin(), running_.end(), task));
    }
}

}  // namespace pack
