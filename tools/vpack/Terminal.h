// SPDX-License-Identifier: MIT
// Terminal helpers of vpack: a one-line progress display on standard error that
// shows in place when standard error is a terminal, the clock behind its
// percent and MB/s, and the next-disk prompt.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vpack {

// `text` made safe to print: control bytes (0x00-0x1F, 0x7F) become escapes
// (\n, \t, \r, else \xHH), so a name cannot move the cursor, end a listing
// line or hide text. Every other byte is kept, so ordinary names print as
// they are. Every stored name, path made from one, and message that may hold
// one goes through this before it reaches the terminal or a listing.
std::string Printable(std::string_view text);

// "1 entry", "0 entries", "2 entries": a count with its noun in the right number.
std::string Counted(std::int64_t count, const char* one, const char* many);

// What vpack says besides errors: -q nothing, -v more (Normal: a progress
// line and the final report, on a terminal only).
enum class Verbosity { Quiet, Normal, Verbose };

class ProgressLine {
public:
    explicit ProgressLine(Verbosity verbosity = Verbosity::Normal);
    ~ProgressLine() { Finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Whether the line is shown in place: standard error is a terminal, no -q.
    bool Enabled() const { return enabled_; }
    bool Quiet() const { return verbosity_ == Verbosity::Quiet; }
    bool Verbose() const { return verbosity_ == Verbosity::Verbose; }
    // Replaces the current progress text (cut to the terminal's width). Texts
    // coming within a tenth of a second of the last one shown are dropped, so
    // a fast loop does not flood the terminal.
    void Show(const std::string& text);
    // Writes `text` on a line of its own on standard error, unless quiet.
    void Say(const std::string& text);
    // With -v, names the item being worked on (a pack entry) on a line of its
    // own, once however often it comes in a row.
    void Item(const std::string& name);
    // Clears the line so that the next output starts on a clean line.
    void Finish();

private:
    Verbosity verbosity_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastShown_ {};
    std::string lastItem_;
};

// The clock of one long operation, for its percent done and throughput.
class Meter {
public:
    Meter() : start_(std::chrono::steady_clock::now()) {}
    double Seconds() const;
    // "37%": `done` of `total` bytes, rounded down; "" when the total is unknown (0).
    static std::string Percent(std::int64_t done, std::int64_t total);
    // "12.3 MB/s" (10^6 bytes a second) for `bytes` moved since the start.
    std::string Rate(std::int64_t bytes) const;

private:
    std::chrono::steady_clock::time_point start_;
};

// Asks a yes/no style question on the terminal (standard error for the prompt,
// standard input for the answer): Enter is OK, "c" is Cancel, end of input is
// Cancel. Without a terminal on standard input nobody can answer: Cancel at
// once. An interrupt request ends the wait with Cancel.
bool AskOkCancel(const std::string& text);

// Whether standard input is a terminal, where a question can be answered.
bool CanAsk();
// Asks `question` on the terminal as AskOkCancel does; true only for an
// answer "y" or "yes" (any letter case). End of input or an interrupt is No.
bool AskYesNo(const std::string& question);

}  // namespace vpack
