// SPDX-License-Identifier: MIT
// The interrupt handlers and the state they record. Signals belong to the
// process, so this is process-wide state: one atomic signal number and one
// self-pipe whose read end wakes up waits (the handler may only write to it).
#include "platform/Interrupt.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/Threads.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> pendingSignal {0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");
// Read end [0] and write end [1] of the self-pipe; both non-blocking.
std::atomic<int> wakeRead {-1};
std::atomic<int> wakeWrite {-1};

void Wake() {
    int fd = wakeWrite.load();
    if (fd < 0) return;
    int saved = errno;
    // A full pipe is already readable, which is all a wake needs.
    [[maybe_unused]] ssize_t n = ::write(fd, "!", 1);
    errno = saved;
}

extern "C" void OnInterruptSignal(int signal) {
    int none = 0;
    if (!pendingSignal.compare_exchange_strong(none, signal)) {
        // Asked again while the first request is being honoured: end now.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    Wake();
}

extern "C" void OnWakeSignal(int) {}

// Waits for an interrupt request, then wakes the workers every few
// milliseconds while it is pending: one that checked for the request just
// before it began to wait is woken by the next round. Started once with the
// handlers; it lives as long as the process.
void WakeWorkersOnInterrupt() {
    constexpr auto kRound = std::chrono::milliseconds(20);
    for (;;) {
        pollfd fds {wakeRead.load(), POLLIN, 0};
        if (::poll(&fds, 1, -1) < 0 && errno != EINTR) return;
        while (pendingSignal.load() != 0) {
            WakeWorkers();
            std::this_thread::sleep_for(kRound);
        }
        // Forgotten (a test, a program going on): wait for the next one,
        // once the pipe has been drained.
        std::this_thread::sleep_for(kRound);
    }
}

void MakeWakePipe() {
    if (wakeRead.load() >= 0) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // waits then rely on EINTR alone
    wakeWrite.store(fds[1]);
    wakeRead.store(fds[0]);
}

std::string SignalText(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signal);
    }
}

}  // namespace

EInterrupted::EInterrupted(int signal)
    : std::runtime_error("interrupted by " + SignalText(signal)), signal_(signal) {}

void InstallInterruptHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    MakeWakePipe();
    for (int signal : kSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = OnInterruptSignal;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = 0;  // no SA_RESTART: blocking calls return EINTR
        ::sigaction(signal, &action, nullptr);
    }
    struct sigaction wake {};
    wake.sa_handler = OnWakeSignal;
    sigemptyset(&wake.sa_mask);
    wake.sa_flags = 0;  // no SA_RESTART, as above
    ::sigaction(WakeSignal(), &wake, nullptr);
    if (wakeRead.load() >= 0) {
        const SignalsBlocked blocked;  // the process's signals stay with its other threads
        std::thread(WakeWorkersOnInterrupt).detach();
    }
}

int PendingInterrupt() { return pendingSignal.load(std::memory_order_relaxed); }

void ThrowIfInterrupted() {
    if (int signal = PendingInterrupt()) throw EInterrupted(signal);
}

int InterruptExitStatus() {
    int signal = PendingInterrupt();
    return signal ? 128 + signal : 0;
}

int InterruptDescriptor() { return wakeRead.load(); }

bool WaitReadable(int fd) {
    for (;;) {
        if (PendingInterrupt()) return false;
        pollfd fds[2] = {{fd, POLLIN, 0}, {InterruptDescriptor(), POLLIN, 0}};
        int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
        if (n < 0 && errno != EINTR) return true;  // let the read itself report the error
        if (PendingInterrupt()) return false;
        if (n > 0 && fds[0].revents != 0) return true;
    }
}

void RequestInterrupt(int signal) {
    MakeWakePipe();
    int none = 0;
    if (pendingSignal.compare_exchange_strong(none, signal)) Wake();
}

void ClearInterrupt() {
    pendingSignal.store(0);
    int fd = InterruptDescriptor();
    char drain[64];
    if (fd >= 0)
        while (::read(fd, drain, sizeof drain) > 0) {
        }
}

}  // namespace platform
