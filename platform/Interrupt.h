// SPDX-License-Identifier: MIT
// Interrupt requests: SIGINT, SIGTERM and SIGHUP end the running operation the
// way the user's Cancel would, so that every temporary file is removed and
// every existing file stays as it was, instead of the process dying midway.
//
// How it works:
// - A program calls InstallInterruptHandlers() once at start. The handlers only
//   record the first signal (PendingInterrupt() returns its number) and make
//   InterruptDescriptor() readable. They are installed without SA_RESTART, so a
//   blocking system call (a read from a terminal, opening a FIFO) returns with
//   EINTR instead of waiting on. A signal that was ignored when the program
//   started (nohup, a background job) stays ignored. A second signal while the
//   first is still being honoured ends the process at once.
// - Long operations notice the request where they already call the platform:
//   platform::ProcessMessages() raises EInterrupted after running its hook,
//   ShowMessageBox() answers a pending or newly interrupted prompt with its
//   Cancel/No answer, File::Read and File::Write stop instead of retrying an
//   interrupted call. The pack component turns the request into Cancelled.
// - Code that waits for input itself uses WaitReadable(), which returns false
//   as soon as an interrupt arrives; an event loop can watch
//   InterruptDescriptor() (e.g. with a socket notifier) to close its dialogs.
// - After the operation has unwound, the program ends with status
//   128 + PendingInterrupt() (InterruptExitStatus()).
#pragma once

#include <stdexcept>

namespace platform {

// Raised by ProcessMessages() and ThrowIfInterrupted() once an interrupt is pending.
class EInterrupted : public std::runtime_error {
public:
    explicit EInterrupted(int signal);
    int Signal() const { return signal_; }

private:
    int signal_;
};

// Installs the handlers for SIGINT, SIGTERM and SIGHUP (once; later calls do nothing).
void InstallInterruptHandlers();
// The signal number of the first interrupt received, or 0 when there was none.
int PendingInterrupt();
// Raises EInterrupted when an interrupt is pending.
void ThrowIfInterrupted();
// 128 + the pending signal number (the shell's status of a killed process), or 0.
int InterruptExitStatus();
// A descriptor that becomes readable once an interrupt is pending; -1 before
// the handlers are installed. Never read from it: it stays readable.
int InterruptDescriptor();
// Waits until `fd` has input (or end of input, or an error); false when an
// interrupt arrived first or is pending.
bool WaitReadable(int fd);
// Records an interrupt as the handler would (for tests, and for a program that
// is asked to end by other means).
void RequestInterrupt(int signal);
// Forgets a pending interrupt, for a program (or a test) that goes on after
// honouring one.
void ClearInterrupt();

}  // namespace platform
