// SPDX-License-Identifier: MIT
// Standard input spooled to a file, and an output file sent to standard output.
#include "tools/vpack/StdStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/File.h"
#include "platform/Interrupt.h"
#include "platform/Terminal.h"

namespace vpack {

namespace {

constexpr const char* kStdinName = "(standard input)";
constexpr const char* kStdoutName = "(standard output)";
constexpr const char* kSpoolName = "the spool file in TMPDIR";
constexpr std::size_t kCopyBlock = 1 << 16;

std::string Reason() { return std::strerror(errno); }

// Copies what `read` gives to `to` until its end; after each block `each` gets
// the bytes copied so far. `from` and `toName` name the two in messages
// (standard output's failures are EStdoutFailure).
template <typename Read, typename Each>
void Copy(const std::string& from, Read read, platform::File& to, const std::string& toName, Each each) {
    const auto buffer = std::make_unique<std::uint8_t[]>(kCopyBlock);
    std::int64_t total = 0;
    for (;;) {
        const std::int64_t n = read(buffer.get(), kCopyBlock);
        platform::ThrowIfInterrupted();
        if (n < 0) throw EStdStream("cannot read " + from + ": " + Reason());
        if (n == 0) return;
        if (to.Write(buffer.get(), static_cast<std::size_t>(n)) != n) {
            platform::ThrowIfInterrupted();
            if (toName == kStdoutName) throw EStdoutFailure(Reason());
            throw EStdStream("cannot write " + toName + ": " + Reason());
        }
        total += n;
        each(total);
    }
}

}  // namespace

StdStreams::StdStreams(const std::string& in, const std::string& out) : in_(in), out_(out) {
    if (in != kStdioOperand && out != kStdioOperand) return;
    try {
        folder_.emplace("vpack-stdio-");
    } catch (const std::runtime_error& e) {
        throw EStdStream(e.what());
    }
    if (in == kStdioOperand) stdinPath_ = folder_->Path() + "/in";
    if (out == kStdioOperand) stdoutPath_ = folder_->Path() + "/out";
}

void StdStreams::SpoolInput(std::int64_t limit, ProgressLine& progress) {
    if (!InputIsStdin()) return;
    platform::File spool;
    if (!spool.Create(stdinPath_))
        throw EStdStream("cannot spool standard input into " + folder_->Path() + ": " + Reason());
    const Meter meter;
    Copy(kStdinName, platform::ReadStandardInput, spool, kSpoolName, [&](std::int64_t total) {
        if (total > limit)
            throw EStdStream("standard input is longer than " + std::to_string(limit) +
                             " bytes, the longest file that can be compressed");
        progress.Show(std::string(kStdinName) + ": " + std::to_string(total / 1000000) + " MB read, " +
                      meter.Rate(total));
    });
    progress.Finish();
    if (!spool.Close()) throw EStdStream(std::string("cannot write ") + kSpoolName + ": " + Reason());
}

void StdStreams::SendOutput() {
    if (!OutputIsStdout()) return;
    platform::File result, output;
    if (!result.OpenRead(stdoutPath_)) throw EStdStream("cannot read " + stdoutPath_ + ": " + Reason());
    // A copy of the descriptor, so that standard output itself stays open.
    const int fd = platform::DuplicateStandardOutput();
    if (fd < 0) throw EStdoutFailure(Reason());
    output.Adopt(fd, kStdoutName);
    const platform::TPipeSignalIgnored pipeSignal;
    Copy(stdoutPath_, [&](std::uint8_t* buffer, std::size_t count) { return result.Read(buffer, count); }, output,
         kStdoutName, [](std::int64_t) {});
}

void FlushStdout() {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // A write that failed before may have left nothing to flush: its error
    // stays on the stream, its reason does not.
    if (flushed && std::ferror(stdout) == 0) return;
    throw EStdoutFailure(flushed || errno == 0 ? std::strerror(EIO) : Reason());
}

std::string StdStreams::Named(std::string text) const {
    for (const auto& [path, name] : {std::pair(stdinPath_, kStdinName), std::pair(stdoutPath_, kStdoutName)}) {
        if (path.empty()) continue;
        for (auto at = text.find(path); at != std::string::npos; at = text.find(path, at + std::strlen(name)))
            text.replace(at, path.size(), name);
    }
    return text;
}

}  // namespace vpack
