// SPDX-License-Identifier: MIT
// Standard input and output as IN and OUT ("-") of compress, decompress and
// advise. The compressor works on named files and records the input's size
// before its data, so standard input is first spooled to a file in a private
// folder under TMPDIR; the output is written to a file there too and copied
// to standard output once the operation has succeeded, so a failed run sends
// nothing. The folder goes with the object, on every path.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "tools/vpack/ScratchFolder.h"
#include "tools/vpack/Terminal.h"

namespace vpack {

// The operand that stands for standard input or output.
inline constexpr const char* kStdioOperand = "-";

// A failure of standard input or output or of their files (not of the
// operation run on them).
class EStdStream : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Output that did not reach standard output; said without the verb, as
// "cannot write to standard output: REASON".
class EStdoutFailure : public EStdStream {
public:
    explicit EStdoutFailure(const std::string& reason) : EStdStream("cannot write to standard output: " + reason) {}
};

// Flushes what was printed to standard output; throws EStdoutFailure when any
// of it did not reach it (a full disk, a closed reader).
void FlushStdout();

class StdStreams {
public:
    // `in` and `out` are the operands ("" for none); "-" stands for standard
    // input or output. Throws EStdStream when the folder cannot be made.
    StdStreams(const std::string& in, const std::string& out);
    StdStreams(const StdStreams&) = delete;
    StdStreams& operator=(const StdStreams&) = delete;

    bool InputIsStdin() const { return !stdinPath_.empty(); }
    bool OutputIsStdout() const { return !stdoutPath_.empty(); }
    // The names to hand the compressor.
    const std::string& InputPath() const { return InputIsStdin() ? stdinPath_ : in_; }
    const std::string& OutputPath() const { return OutputIsStdout() ? stdoutPath_ : out_; }

    // Copies standard input into the input file, at most `limit` bytes,
    // showing the bytes read and the rate on `progress`. Throws EStdStream
    // when reading or writing fails or the input is longer,
    // platform::EInterrupted on an interrupt.
    void SpoolInput(std::int64_t limit, ProgressLine& progress);
    // Copies the finished output file to standard output. Throws like SpoolInput.
    void SendOutput();

    // `text` with the private files named as "(standard input)" and
    // "(standard output)", for messages and reports.
    std::string Named(std::string text) const;

private:
    std::string in_, out_;
    std::optional<ScratchFolder> folder_;
    std::string stdinPath_, stdoutPath_;
};

}  // namespace vpack
