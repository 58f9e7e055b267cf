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

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
        }
    }
    return out;
}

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
