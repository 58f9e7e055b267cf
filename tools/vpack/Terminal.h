// Terminal helpers of vpack: a one-line progress display on standard error that
// shows only when standard error is a terminal, and the next-disk prompt.
#pragma once

#include <string>
#include <string_view>

namespace vpack {

// `text` made safe to print: control bytes (0x00-0x1F, 0x7F) become escapes
// (\n, \t, \r, else \xHH), so a name cannot move the cursor, end a listing
// line or hide text. Every other byte is kept, so ordinary names print as
// they are. Every stored name, path made from one, and message that may hold
// one goes through this before it reaches the terminal or a listing.
std::string Printable(std::string_view text);

class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine() { Finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool Enabled() const { return enabled_; }
    // Replaces the current progress text (cut to the terminal's width).
    void Show(const std::string& text);
    // Clears the line so that the next output starts on a clean line.
    void Finish();

private:
    bool enabled_;
    bool shown_ = false;
};

// Asks a yes/no style question on the terminal (standard error for the prompt,
// standard input for the answer): Enter is OK, "c" is Cancel, end of input is
// Cancel. Without a terminal on standard input nobody can answer: Cancel at
// once. An interrupt request ends the wait with Cancel.
bool AskOkCancel(const std::string& text);

}  // namespace vpack
