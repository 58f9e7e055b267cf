// SPDX-License-Identifier: MIT
// The pool that codes pack entries ahead: a worker takes the costliest queued
// task first; the calling thread, waiting for a task that runs on a worker,
// runs the queued tasks itself meanwhile; the steps a worker reports reach the
// waiting thread; an exception from its step handler leaves the wait.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pack/cPackWorkers.h"

namespace {

using pack::TAheadTask;
using pack::TAheadWorkers;

// What the tasks of one test did, in order, and on which thread.
struct Journal {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> names;
    std::vector<std::thread::id> threads;
    bool open = false;  // the gate that a gated task waits at

    void Record(const std::string& name) {
        std::lock_guard lock(mutex);
        names.push_back(name);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
    }
    void WaitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return names.size() >= count; });
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

class Task : public TAheadTask {
public:
    Task(Journal& journal, std::string name, bool gated = false, int steps = 0)
        : journal_(journal), name_(std::move(name)), gated_(gated), steps_(steps) {}

private:
    void Run() override {
        if (gated_) {
            // Reported as started, then held until the gate opens.
            journal_.Record(name_ + " started");
            std::unique_lock lock(journal_.mutex);
            journal_.changed.wait(lock, [this] { return journal_.open; });
        }
        // As the pack's tasks do, an exception ends the task as failed.
        try {
            for (int i = 0; i < steps_; ++i) Step();
        } catch (const std::exception&) {
            return;
        }
        journal_.Record(name_);
    }

    Journal& journal_;
    std::string name_;
    bool gated_;
    int steps_;
};

TEST(AheadWorkers, WorkerTakesTheCostliestQueuedTaskFirst) {
    Journal journal;
    TAheadWorkers pool(2);  // one worker
    auto gate = std::make_shared<Task>(journal, "gate", true);
    pool.Submit(gate);
    journal.WaitFor(1);  // the worker holds the gate
    std::vector<std::shared_ptr<Task>> tasks;
    for (const auto& [name, cost] : {std::pair {"small", 1}, {"large", 50}, {"middle", 10}, {"large too", 50}}) {
        tasks.push_back(std::make_shared<Task>(journal, name));
        pool.Submit(tasks.back(), cost);
    }
    journal.Open();
    journal.WaitFor(6);
    EXPECT_EQ(journal.names, (std::vector<std::string> {"gate started", "gate", "large", "large too", "middle", "small"}));
}

TEST(AheadWorkers, WaitingThreadRunsQueuedTasksAndTakesTheWorkersSteps) {
    Journal journal;
    TAheadWorkers pool(2);
    auto awaited = std::make_shared<Task>(journal, "awaited", true, 5);
    pool.Submit(awaited);
    journal.WaitFor(1);
    auto first = std::make_shared<Task>(journal, "first", false, 2);
    auto second = std::make_shared<Task>(journal, "second");
    pool.Submit(first, 1);
    pool.Submit(second, 1);
    // The last queued task opens the gate, so the wait ends only after the
    // waiting thread has run the queued tasks itself.
    struct Opener : TAheadTask {
        Journal& j;
        explicit Opener(Journal& journal) : j(journal) {}
        void Run() override { j.Open(); }
    };
    pool.Submit(std::make_shared<Opener>(journal), 1);
    int steps = 0;
    awaited->Wait([&] { ++steps; });
    journal.WaitFor(4);
    ASSERT_EQ(journal.names, (std::vector<std::string> {"awaited started", "first", "second", "awaited"}));
    EXPECT_EQ(journal.threads[1], std::this_thread::get_id());
    EXPECT_EQ(journal.threads[2], std::this_thread::get_id());
    EXPECT_NE(journal.threads[3], std::this_thread::get_id());
    // The 2 steps of the task run here and the 5 of the worker's.
    EXPECT_EQ(steps, 7);
}

TEST(AheadWorkers, ExceptionFromTheStepHandlerOfAHelpedTaskLeavesTheWait) {
    Journal journal;
    TAheadWorkers pool(2);
    auto awaited = std::make_shared<Task>(journal, "awaited", true);
    pool.Submit(awaited);
    journal.WaitFor(1);
    pool.Submit(std::make_shared<Task>(journal, "helped", false, 3), 1);
    auto later = std::make_shared<Task>(journal, "later");
    pool.Submit(later, 1);
    EXPECT_THROW(awaited->Wait([] { throw std::runtime_error("interrupted"); }), std::runtime_error);
    // The helped task ended at its first step; the one after it was left to
    // the worker, which runs it once the awaited task is let go.
    journal.Open();
    journal.WaitFor(3);
    EXPECT_EQ(journal.names, (std::vector<std::string> {"awaited started", "awaited", "later"}));
}

}  // namespace
