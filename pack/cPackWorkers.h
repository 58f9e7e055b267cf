// Threads that code pack entries ahead of the one whose events are firing.
// The calling thread keeps every event, prompt and hook call: a task runs on a
// worker with a quiet compressor, whose message hook (Step) only reports
// progress, and the calling thread, waiting for a task, lets the
// application's messages run at each step the worker reports.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pack {

class TAheadTask {
public:
    virtual ~TAheadTask() = default;

    // Waits on the calling thread until the task has run, calling `step`
    // once for each step the worker reported meanwhile (an exception from it
    // leaves the wait; the task runs on). A task that was never started is run
    // here, by the calling thread.
    void Wait(const std::function<void()>& step);
    // Asks the task to end at its next step (it then fails); a task not yet
    // started is never run.
    void Stop();

protected:
    // The work, on a worker thread (or the calling thread, from Wait). Must
    // not throw; a stopped task ends by letting Step's exception through
    // to Execute.
    virtual void Run() = 0;
    // Reports one step of progress; raises once the task is stopped.
    void Step();

private:
    friend class TAheadWorkers;
    // Runs the task unless it was stopped or has already started; `direct`
    // is the step handler when the waiting thread runs it itself.
    void Execute(const std::function<void()>* direct = nullptr);

    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool done_ = false;
    bool stop_ = false;
    unsigned steps_ = 0;  // reported and not yet taken by Wait
    // While Wait runs the task on the calling thread: its step handler.
    const std::function<void()>* direct_ = nullptr;
};

class TAheadWorkers {
public:
    // Starts `threads` workers (fewer when the system refuses more).
    explicit TAheadWorkers(unsigned threads);
    // Stops every task still queued or running and joins the workers.
    ~TAheadWorkers();
    TAheadWorkers(const TAheadWorkers&) = delete;
    TAheadWorkers& operator=(const TAheadWorkers&) = delete;

    // Queues a task; the workers run tasks in the order they were submitted.
    void Submit(std::shared_ptr<TAheadTask> task);

private:
    void WorkerLoop();

    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<std::shared_ptr<TAheadTask>> queue_;
    std::vector<std::shared_ptr<TAheadTask>> running_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace pack
