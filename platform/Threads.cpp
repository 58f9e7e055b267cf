// SPDX-License-Identifier: MIT
#include "platform/Threads.h"

#include <algorithm>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <vector>

namespace platform {

unsigned ProcessorCount() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    const unsigned fallback = std::thread::hardware_concurrency();
    return fallback > 0 ? fallback : 1;
}

namespace {
// The workers running now. Never destroyed: the thread that wakes them may
// still look at it while the process exits.
struct Workers {
    std::mutex lock;
    std::vector<pthread_t> running;
};
Workers& RunningWorkers() {
    static Workers* workers = new Workers;
    return *workers;
}
}  // namespace

int WakeSignal() { return SIGRTMIN; }

// A worker is removed from the list before it ends, under the same lock, so
// no signal is ever sent to a thread that is gone.
void WakeWorkers() {
    Workers& w = RunningWorkers();
    const std::lock_guard<std::mutex> hold(w.lock);
    for (const pthread_t t : w.running) ::pthread_kill(t, WakeSignal());
}

WorkerWakeable::WorkerWakeable() {
    Workers& w = RunningWorkers();
    const std::lock_guard<std::mutex> hold(w.lock);
    w.running.push_back(::pthread_self());
}

WorkerWakeable::~WorkerWakeable() {
    Workers& w = RunningWorkers();
    const std::lock_guard<std::mutex> hold(w.lock);
    const pthread_t self = ::pthread_self();
    w.running.erase(std::find_if(w.running.begin(), w.running.end(),
                                 [self](pthread_t t) { return ::pthread_equal(t, self) != 0; }));
}

SignalsBlocked::SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, WakeSignal());
    ::pthread_sigmask(SIG_SETMASK, &all, &saved_);
}

SignalsBlocked::~SignalsBlocked() {
    ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace platform
