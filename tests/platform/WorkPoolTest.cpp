// SPDX-License-Identifier: MIT
// The work pool: every part runs once; the owner runs queued parts while it
// waits; Stop drops what is queued and cancels what is queued or running; a
// system that starts no thread leaves the work to the owner; an exception of
// a part reaches the owner's Wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <deque>
#include <vector>

#include "platform/WorkPool.h"

namespace {

using platform::PoolJobs;
using platform::PoolWork;
using platform::WorkPool;

// A gate that parts wait at; it lets them through once opened, or after a
// few seconds, so that a pool that never opens it fails a test instead of
// hanging it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool reached = false;

    void Pass() {
        std::unique_lock lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(5), [this] { return open; });
    }
    void WaitReached() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return reached; });
    }
    void Open() {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

// A work of one part that waits at a gate and records whether it was cancelled.
class Gated final : public PoolWork {
public:
    explicit Gated(Gate& gate) : gate_(gate) {}
    std::atomic<bool> ran {false}, cancelled {false};

private:
    void RunPart(std::size_t, unsigned) override {
        gate_.Pass();
        ran = true;
    }
    void Cancel() override { cancelled = true; }
    Gate& gate_;
};

// What each part of a PoolJobs did: how often it ran, on which thread.
struct Runs {
    explicit Runs(std::size_t parts) : count(parts), thread(parts) {}
    std::vector<std::atomic<int>> count;
    std::vector<std::thread::id> thread;
    std::shared_ptr<PoolJobs> Jobs() {
        return std::make_shared<PoolJobs>([this](std::size_t i, unsigned) {
            ++count[i];
            thread[i] = std::this_thread::get_id();
        });
    }
};

std::thread Refuse(const std::function<void()>&) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST(WorkPool, EveryPartOfEveryWorkRunsOnce) {
    // Pools whose workers start, start in part, or never start.
    int started = 0;
    const WorkPool::ThreadStarter oneThenRefuse = [&started](std::function<void()> body) {
        if (started++ > 0) Refuse(body);
        return std::thread(std::move(body));
    };
    struct Case {
        const char* name;
        unsigned threads;
        WorkPool::ThreadStarter start;
    };
    for (const Case& c : {Case {"one thread", 1, nullptr}, Case {"four threads", 4, nullptr},
                          Case {"one of three started", 4, oneThenRefuse}, Case {"none started", 3, Refuse}}) {
        SCOPED_TRACE(c.name);
        std::deque<Runs> runs;
        {
            auto pool = c.start ? std::make_unique<WorkPool>(c.threads, c.start) : std::make_unique<WorkPool>(c.threads);
            std::vector<std::shared_ptr<PoolJobs>> works;
            for (std::size_t parts : {1, 300, 0, 7, 1000}) {
                runs.emplace_back(parts);
                works.push_back(runs.back().Jobs());
                pool->Submit(works.back(), parts, static_cast<std::int64_t>(parts));
            }
            for (auto& work : works) pool->Wait(*work);
        }
        for (Runs& r : runs)
            for (std::size_t i = 0; i < r.count.size(); ++i) ASSERT_EQ(r.count[i], 1) << "part " << i;
    }
}

TEST(WorkPool, WithoutWorkersTheOwnerRunsEveryPartAsWorkerZero) {
    WorkPool pool(4, Refuse);
    std::vector<unsigned> workers;
    auto work = std::make_shared<PoolJobs>([&workers](std::size_t, unsigned worker) { workers.push_back(worker); });
    pool.Submit(work, 5);
    pool.Wait(*work);
    EXPECT_EQ(workers, (std::vector<unsigned> {0, 0, 0, 0, 0}));
}

TEST(WorkPool, TheWaitingOwnerRunsQueuedPartsWhileTheWorkerIsBusy) {
    Gate gate;
    WorkPool pool(2);  // one worker
    auto held = std::make_shared<Gated>(gate);
    pool.Submit(held);
    pool.Start();
    gate.WaitReached();  // the worker holds the gate
    Runs runs(6);
    auto work = runs.Jobs();
    pool.Submit(work, 6);
    pool.Wait(*work);
    // Every part ran here, before the gate opened.
    EXPECT_FALSE(held->ran);
    for (const std::thread::id id : runs.thread) EXPECT_EQ(id, std::this_thread::get_id());
    gate.Open();
    pool.Wait(*held);
    EXPECT_TRUE(held->ran);
}

TEST(WorkPool, StopDropsQueuedWorkAndCancelsWhatIsQueuedOrRunning) {
    Gate gate;
    auto pool = std::make_unique<WorkPool>(2);
    auto running = std::make_shared<Gated>(gate);
    pool->Submit(running);
    pool->Start();
    gate.WaitReached();
    auto queued = std::make_shared<Gated>(gate);
    Runs runs(50);
    auto jobs = runs.Jobs();
    pool->Submit(queued);
    pool->Submit(jobs, 50);
    pool->Stop();
    // Dropped work counts as ended: waiting for it returns at once.
    pool->Wait(*queued);
    pool->Wait(*jobs);
    gate.Open();
    pool.reset();  // joins the worker
    EXPECT_TRUE(running->ran);
    EXPECT_TRUE(running->cancelled);
    EXPECT_FALSE(queued->ran);
    EXPECT_TRUE(queued->cancelled);
    for (const auto& count : runs.count) EXPECT_EQ(count, 0);
    // Work submitted after the stop is dropped and cancelled as well.
    WorkPool stopped(2);
    stopped.Stop();
    auto late = std::make_shared<Gated>(gate);
    stopped.Submit(late);
    stopped.Wait(*late);
    EXPECT_FALSE(late->ran);
    EXPECT_TRUE(late->cancelled);
}

TEST(WorkPool, AnExceptionOfAPartReachesTheWaitAfterEveryOtherPartRan) {
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        WorkPool pool(threads);
        std::atomic<int> ran {0};
        auto work = std::make_shared<PoolJobs>([&ran](std::size_t i, unsigned) {
            ++ran;
            if (i == 17) throw std::runtime_error("part 17 failed");
        });
        pool.Submit(work, 100);
        try {
            pool.Wait(*work);
            ADD_FAILURE() << "Wait returned";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "part 17 failed");
        }
        EXPECT_EQ(ran, 100);
        // The pool goes on; the exception was raised once.
        Runs runs(10);
        auto next = runs.Jobs();
        pool.Submit(next, 10);
        pool.Wait(*next);
        for (const auto& count : runs.count) EXPECT_EQ(count, 1);
        EXPECT_NO_THROW(pool.Wait(*work));
    }
}

}  // namespace
