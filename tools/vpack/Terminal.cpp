// Progress line and prompt on the terminal.
#include "tools/vpack/Terminal.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/Interrupt.h"

namespace vpack {

namespace {
std::size_t TerminalWidth() {
    winsize ws {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) return ws.ws_col - 1;
    return 79;
}
}  // namespace

ProgressLine::ProgressLine() : enabled_(::isatty(STDERR_FILENO) == 1) {}

void ProgressLine::Show(const std::string& text) {
    if (!enabled_) return;
    std::string line = text.substr(0, TerminalWidth());
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::Finish() {
    if (!enabled_ || !shown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    shown_ = false;
}

bool AskOkCancel(const std::string& text) {
    if (::isatty(STDIN_FILENO) != 1) return false;
    std::fprintf(stderr, "%s [Enter = OK, c = Cancel] ", text.c_str());
    std::fflush(stderr);
    std::string answer;
    for (;;) {
        char c = 0;
        ssize_t n = platform::WaitReadable(STDIN_FILENO) ? ::read(STDIN_FILENO, &c, 1) : -1;
        if (n < 0 && errno == EINTR && !platform::PendingInterrupt()) continue;
        if (n <= 0) {
            std::fprintf(stderr, "\n");
            return false;
        }
        if (c == '\n') break;
        answer += c;
    }
    return !(answer == "c" || answer == "C");
}

}  // namespace vpack
