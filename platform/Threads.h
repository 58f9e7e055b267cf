// SPDX-License-Identifier: MIT
// Services for code that runs work on several threads: the number of CPUs this
// process may run on, and starting threads that leave signals to the thread
// that started them.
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
// file work and waits in system calls, never a worker.
template <typename F>
std::thread StartWorkerThread(F&& body);

// Blocks every blockable signal in the calling thread for its lifetime and
// restores the previous mask afterwards.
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
    return std::thread(std::forward<F>(body));
}

}  // namespace platform
