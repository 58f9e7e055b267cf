// SPDX-License-Identifier: MIT
// Services for code that runs work on several threads: the number of CPUs this
// process may run on, and starting threads that leave signals to the thread
// that started them, yet are woken from a blocking system call once an
// interrupt request is pending (platform/Interrupt.h).
//
// StartWorkerThread throws std::system_error when no thread can be started,
// as std::thread does; nothing else here throws.
#pragma once

#include <csignal>
#include <thread>
#include <utility>

namespace platform {

// CPUs the process may run on (its affinity mask), at least 1.
unsigned ProcessorCount();
// Threads to use when `requested` are asked for: 0 means one per CPU.
inline unsigned ThreadCount(unsigned requested) { return requested ? requested : ProcessorCount(); }

// Starts a thread with every blockable signal blocked, so that signals (an
// interrupt request in particular) keep reaching the thread that does the
// file work and waits in system calls, never a worker. The worker is known
// for its lifetime: while an interrupt is pending, it is sent WakeSignal()
// again and again, so that a system call it waits in (opening a FIFO,
// reading a stalled device, writing to a full pipe) returns with EINTR and
// the operation can end.
template <typename F>
std::thread StartWorkerThread(F&& body);

// The signal that wakes workers; it does nothing else (its handler is
// installed with the interrupt handlers, without SA_RESTART).
int WakeSignal();
// Sends WakeSignal() to every worker running now.
void WakeWorkers();

// Keeps the calling thread among the workers WakeWorkers reaches, for its lifetime.
class WorkerWakeable {
public:
    WorkerWakeable();
    ~WorkerWakeable();
    WorkerWakeable(const WorkerWakeable&) = delete;
    WorkerWakeable& operator=(const WorkerWakeable&) = delete;
};

// Blocks every blockable signal but WakeSignal() in the calling thread for
// its lifetime and restores the previous mask afterwards.
class SignalsBlocked {
public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t saved_;  // the mask before
};

template <typename F>
std::thread StartWorkerThread(F&& body) {
    // A new thread inherits the mask of the thread that creates it.
    SignalsBlocked blocked;
    return std::thread([work = std::forward<F>(body)]() mutable {
        const WorkerWakeable wakeable;
        work();
    });
}

}  // namespace platform
