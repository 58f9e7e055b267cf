// SPDX-License-Identifier: MIT
// Standard streams and the terminal, over isatty, ioctl, read, dup and sigaction.
#include "platform/Terminal.h"

#include <cerrno>
#include <csignal>
#include <utility>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/Interrupt.h"

namespace platform {
namespace {

int DescriptorOf(StdStream stream) {
    switch (stream) {
    case StdStream::Input: return STDIN_FILENO;
    case StdStream::Output: return STDOUT_FILENO;
    case StdStream::Error: break;
    }
    return STDERR_FILENO;
}

}  // namespace

bool IsTerminal(StdStream stream) { return ::isatty(DescriptorOf(stream)) == 1; }

std::size_t TerminalColumns(StdStream stream) {
    winsize size {};
    if (::ioctl(DescriptorOf(stream), TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

std::int64_t ReadStandardInput(void* buffer, std::size_t count) {
    for (;;) {
        if (!WaitReadable(STDIN_FILENO)) {
            errno = EINTR;
            return -1;
        }
        const ssize_t n = ::read(STDIN_FILENO, buffer, count);
        // A signal that is no interrupt request (a worker's wake-up) only
        // repeats the wait.
        if (n >= 0 || errno != EINTR) return n;
    }
}

int DuplicateStandardOutput() { return ::dup(STDOUT_FILENO); }

TPipeSignalIgnored::TPipeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    auto old = std::make_unique<struct sigaction>();
    if (::sigaction(SIGPIPE, &ignore, old.get()) == 0) old_ = std::move(old);
}

TPipeSignalIgnored::~TPipeSignalIgnored() {
    if (old_) ::sigaction(SIGPIPE, old_.get(), nullptr);
}

}  // namespace platform
