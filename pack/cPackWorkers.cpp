// SPDX-License-Identifier: MIT
#include "pack/cPackWorkers.h"

#include <chrono>
#include <exception>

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
        const bool helped = pool_ && pool_->Help(helping);
        if (raised) std::rethrow_exception(raised);
        lock.lock();
        if (!helped) changed_.wait_for(lock, kStepInterval, [this] { return done_ || (stop_ && !started_); });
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

void TAheadTask::RunPart(std::size_t, unsigned worker) { Execute(worker == 0 ? pool_->helping_ : nullptr); }

TAheadWorkers::TAheadWorkers(unsigned coders) : pool_(coders) { pool_.Start(); }

void TAheadWorkers::Submit(std::shared_ptr<TAheadTask> task, std::int64_t cost) {
    task->pool_ = this;
    pool_.Submit(std::move(task), 1, cost);
}

bool TAheadWorkers::Help(const std::function<void()>& step) {
    helping_ = &step;
    const struct Reset {
        const std::function<void()>*& hook;
        ~Reset() { hook = nullptr; }
    } reset {helping_};
    return pool_.Help();
}

}  // namespace pack
