// SPDX-License-Identifier: MIT
// The process's standard streams as a command-line program meets them:
// whether one is a terminal and how wide, standard input read without waiting
// past an interrupt request, a descriptor of standard output of one's own,
// and SIGPIPE set aside while output goes to a reader that may leave.
//
// Nothing here throws; failures come back as results with errno set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct sigaction;

namespace platform {

enum class StdStream { Input, Output, Error };

// Whether `stream` is a terminal.
bool IsTerminal(StdStream stream);
// The columns of the terminal on `stream`; 0 when it is no terminal or does
// not say.
std::size_t TerminalColumns(StdStream stream);

// Reads what standard input holds now, up to `count` bytes, waiting for it
// but not past an interrupt (a blocking read could miss one that came just
// before it). Returns the count read, 0 at its end, -1 on an error (errno
// says which) or when an interrupt is pending (errno EINTR).
std::int64_t ReadStandardInput(void* buffer, std::size_t count);

// A new descriptor of standard output, for the caller to own, so that
// closing it leaves standard output open; -1 on failure (errno says why).
int DuplicateStandardOutput();

// While it lives, a write to a pipe whose reader has gone fails with EPIPE
// instead of ending the process by SIGPIPE, which would leave behind what
// the process meant to clean up. The handling before is restored after.
class TPipeSignalIgnored {
public:
    TPipeSignalIgnored();
    ~TPipeSignalIgnored();
    TPipeSignalIgnored(const TPipeSignalIgnored&) = delete;
    TPipeSignalIgnored& operator=(const TPipeSignalIgnored&) = delete;

private:
    std::unique_ptr<struct ::sigaction> old_;  // null when it could not be set
};

}  // namespace platform
