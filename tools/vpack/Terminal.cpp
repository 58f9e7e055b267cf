// SPDX-License-Identifier: MIT
// Progress line and prompt on the terminal.
#include "tools/vpack/Terminal.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/Terminal.h"

namespace vpack {

namespace {
// Writes progress, messages and prompts to standard error, and reads answers a byte at a time from
// standard input. Show redraws one line in place and sets shown_; Finish erases that line and
// resets the flag, and Say calls it first so a message starts on a clean line. Both questions go
// through AskLine, whose empty optional counts as a refusal.
std::size_t TerminalWidth() {
    const std::size_t columns = platform::TerminalColumns(platform::StdStream::Error);
    // One column stays free so a full line does not wrap, as the erase in Show clears a single
    // row: 80 columns give 79. Testing for more than 1 also keeps 0 from underflowing.
    return columns > 1 ? columns - 1 : 79;
}
}  // namespace

std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would fail the range test
        // below.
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
            // High half first: 0x1B ends up as \x1b.
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
        }
    }
    return out;
}

ProgressLine::ProgressLine(Verbosity verbosity)
    : verbosity_(verbosity), enabled_(verbosity != Verbosity::Quiet && platform::IsTerminal(platform::StdStream::Error)) {}

void ProgressLine::Show(const std::string& text) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // shown_ lets the first text after Finish through at once. Dropped texts leave lastShown_
    // alone, so a steady stream still gets redrawn.
    if (shown_ && now - lastShown_ < std::chrono::milliseconds(100)) return;
    lastShown_ = now;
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

void ProgressLine::Say(const std::string& text) {
    if (Quiet()) return;
    Finish();
    std::fprintf(stderr, "%s\n", text.c_str());
}

void ProgressLine::Item(const std::string& name) {
    // Compares with the previous name only: a, a, b, a prints a, b, a.
    if (!Verbose() || name == lastItem_) return;
    lastItem_ = name;
    Say(name);
}

double Meter::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string Counted(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Meter::Percent(std::int64_t done, std::int64_t total) {
    if (total <= 0) return {};
    // 2 of 3 gives 200 / 3 = 66; done beyond total stays at 100.
    return std::to_string(done >= total ? 100 : done * 100 / total) + "%";
}

std::string Meter::Rate(std::int64_t bytes) const {
    const double seconds = Seconds();
    char text[32];
    if (seconds <= 0) return "- MB/s";
    std::snprintf(text, sizeof text, "%.1f MB/s", static_cast<double>(bytes) / seconds / 1e6);
    return text;
}

namespace {
// Shows `prompt` on standard error and reads a line of answer from the
// terminal on standard input; none at the end of input or on an interrupt.
std::optional<std::string> AskLine(const std::string& prompt) {
    if (!CanAsk()) return std::nullopt;
    std::fprintf(stderr, "%s", prompt.c_str());
    std::fflush(stderr);
    std::string answer;
    for (;;) {
        char c = 0;
        // End of input or a failed read discards a partly typed answer.
        if (platform::ReadStandardInput(&c, 1) <= 0) {
            std::fprintf(stderr, "\n");
            return std::nullopt;
        }
        if (c == '\n') return answer;
        answer += c;
    }
}
}  // namespace

bool CanAsk() { return platform::IsTerminal(platform::StdStream::Input); }

bool AskOkCancel(const std::string& text) {
    const auto answer = AskLine(text + " [Enter = OK, c = Cancel] ");
    // Tests the optional before dereferencing it; plain Enter gives an empty string, hence OK.
    return answer && !(*answer == "c" || *answer == "C");
}

bool AskYesNo(const std::string& question) {
    auto answer = AskLine(question + " ");
    if (!answer) return false;
    // tolower is undefined for negative values other than EOF, hence the unsigned cast.
    for (char& c : *answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return *answer == "y" || *answer == "yes";
}

}  // namespace vpack
