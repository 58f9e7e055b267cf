// SPDX-License-Identifier: MIT
// Tasks that code pack entries ahead of the one whose events are firing, run
// by the platform's work pool (platform/WorkPool.h). The calling thread keeps
// every event, prompt and hook call: a task runs on a worker with a quiet
// compressor, whose message hook (Step) only reports progress, and the
// calling thread, waiting for a task, lets the application's messages run
// for the steps the worker reported.
//
// The calling thread codes too: while the task it waits for runs on a
// worker, it runs queued tasks itself, so that a pool of N coders keeps N
// threads busy with N - 1 workers and none waits idle beside them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/WorkPool.h"

namespace pack {

class TAheadWorkers;

class TAheadTask : public platform::PoolWork {
public:
    ~TAheadTask() override = default;

    // Waits on the calling thread until the task has run, calling `step`
    // once for each step the worker reported meanwhile (an exception from it
    // leaves the wait; the task runs on). A task that was never started is run
    // here, by the calling thread; while it runs on a worker, the calling
    // thread runs other queued tasks of its pool, with `step` as their
    // message hook.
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
    // The pool runs the task: on a worker, or on the calling thread helping
    // (worker 0) with the step handler of its wait.
    void RunPart(std::size_t part, unsigned worker) override;
    void Cancel() override { Stop(); }
    // Runs the task unless it was stopped or has already started; `direct`
    // is the step handler when the calling thread runs it itself.
    void Execute(const std::function<void()>* direct = nullptr);
    // Lets the reported steps run through `step`; true once the task is over
    // (done, or stopped before it started).
    bool TakeSteps(std::unique_lock<std::mutex>& lock, const std::function<void()>& step);

    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    bool done_ = false;
    bool stop_ = false;
    unsigned steps_ = 0;  // reported and not yet taken by Wait
    // While the calling thread runs the task: its step handler.
    const std::function<void()>* direct_ = nullptr;
    // Set by Submit: the pool whose queue Wait helps with.
    TAheadWorkers* pool_ = nullptr;
};

class TAheadWorkers {
public:
    // A pool of `coders` coding threads: the calling thread (while it waits
    // for a task) and coders - 1 workers (fewer when the system refuses more).
    explicit TAheadWorkers(unsigned coders);
    // Stops every task still queued or running and joins the workers (the
    // pool's destruction does).
    ~TAheadWorkers() = default;
    TAheadWorkers(const TAheadWorkers&) = delete;
    TAheadWorkers& operator=(const TAheadWorkers&) = delete;

    // Queues a task whose work is about `cost` (any unit, the same for all
    // tasks of the pool). A worker takes the costliest queued task first
    // (the earliest of equal ones), so that a long one further on does not
    // start last and keep one thread busy alone at the end; the calling
    // thread, helping while it waits, takes the earliest, which it will
    // wait for next.
    void Submit(std::shared_ptr<TAheadTask> task, std::int64_t cost = 0);

private:
    friend class TAheadTask;
    // For the calling thread: runs the earliest queued task with `step` as
    // its message hook; false when none is queued.
    bool Help(const std::function<void()>& step);

    platform::WorkPool pool_;
    // The message hook of the task the calling thread runs in Help.
    const std::function<void()>* helping_ = nullptr;
};

}  // namespace pack
