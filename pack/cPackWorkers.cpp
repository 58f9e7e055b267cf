#include "pack/cPackWorkers.h"

#include <algorithm>
#include <system_error>

#include "platform/Threads.h"

namespace pack {

namespace {
// Raised by Step in a stopped task; ends the task's work.
struct TaskStopped {};
}  // namespace

void TAheadTask::Execute(const std::function<void()>* direct) {
    {
        std::lock_guard lock(mutex_);
        if (started_ || stop_) return;
        started_ = true;
        direct_ = direct;
    }
    try {
        Run();
    } catch (const TaskStopped&) {
        // The task was stopped: its result is not wanted.
    }
    std::lock_guard lock(mutex_);
    done_ = true;
    direct_ = nullptr;
    changed_.notify_all();
}

void TAheadTask::Wait(const std::function<void()>& step) {
    Execute(&step);
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return done_ || steps_ > 0 || (stop_ && !started_); });
        if (steps_ == 0) return;
        unsigned steps = steps_;
        steps_ = 0;
        lock.unlock();
        while (steps-- > 0) step();
        lock.lock();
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
        // Run by the waiting thread itself: its messages run at once.
        lock.unlock();
        (*direct_)();
        return;
    }
    ++steps_;
    changed_.notify_all();
}

TAheadWorkers::TAheadWorkers(unsigned threads) {
    threads_.reserve(threads);
    // A system that refuses further threads leaves the work to those started
    // (and to the calling thread, which runs a task it waits for itself).
    try {
        for (unsigned i = 0; i < threads; ++i) threads_.push_back(platform::StartWorkerThread([this] { WorkerLoop(); }));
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

void TAheadWorkers::Submit(std::shared_ptr<TAheadTask> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    work_.notify_one();
}

void TAheadWorkers::WorkerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        std::shared_ptr<TAheadTask> task = std::move(queue_.front());
        queue_.pop_front();
        running_.push_back(task);
        lock.unlock();
        task->Execute();
        lock.lock();
        running_.erase(std::find(running_.begin(), running_.end(), task));
    }
}

}  // namespace pack
