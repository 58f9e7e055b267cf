// vpack verbs for compressed files: compress and decompress run Tlzrw1 on one
// file; the caption hook drives a progress line when standard error is a
// terminal. A failure prints the compressor's message alone and exits 1.
#include <cstdio>
#include <exception>
#include <string>

#include "compression/LZRW1.h"
#include "platform/Interrupt.h"
#include "tools/vpack/Terminal.h"
#include "tools/vpack/Verbs.h"

namespace vpack {

namespace {

// Runs one operation of the compressor with the progress line attached, and
// turns its outcome into the exit status.
template <typename Operation>
int RunOperation(compression::Tlzrw1& lz, Operation operation) {
    ProgressLine progress;
    lz.OnRepaint = [&progress](const std::string& caption) { progress.Show(caption); };
    try {
        operation();
    } catch (const std::exception& e) {
        progress.Finish();
        if (!platform::PendingInterrupt()) std::fprintf(stderr, "%s\n", e.what());  // else main says why
        return kExitFailed;
    }
    if (progress.Enabled()) {
        // Leave the final report on the terminal in place of the progress line.
        progress.Finish();
        std::fprintf(stderr, "%s\n", lz.Caption().c_str());
    }
    return kExitOk;
}

// IN and OUT of compress and decompress, and their thread count.
void SetFiles(compression::Tlzrw1& lz, const Options& o) {
    lz.Threads = o.threads;
    lz.InputFile = o.operands[0];
    lz.OutputFile = o.operands[1];
}

// The percentage in an advice caption "My guess : Fast (12%)", or empty.
std::string AdvicePercentage(const std::string& caption) {
    const auto open = caption.rfind('(');
    const auto percent = caption.rfind("%)");
    if (caption.rfind("My guess : ", 0) != 0 || open == std::string::npos || percent == std::string::npos ||
        percent < open)
        return {};
    return caption.substr(open + 1, percent - open - 1);
}

}  // namespace

int RunCompress(const Options& o) {
    if (o.operands.size() != 2) return UsageError("compress needs IN and OUT");
    compression::Tlzrw1 lz;
    if (o.mode) lz.CompressMode = *o.mode;
    SetFiles(lz, o);
    return RunOperation(lz, [&lz] { lz.Compress(); });
}

int RunDecompress(const Options& o) {
    if (o.operands.size() != 2) return UsageError("decompress needs IN and OUT");
    compression::Tlzrw1 lz;
    SetFiles(lz, o);
    return RunOperation(lz, [&lz] { lz.Decompress(); });
}

int RunAdvise(const Options& o) {
    if (o.operands.size() != 1) return UsageError("advise needs one FILE");
    compression::Tlzrw1 lz;
    lz.InputFile = o.operands[0];
    compression::TCompressMode advice;
    try {
        advice = lz.Advise();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return kExitFailed;
    }
    const char* mode = advice == compression::TCompressMode::Fast ? "fast" : "good";
    const std::string percentage = AdvicePercentage(lz.Caption());
    if (percentage.empty())
        std::printf("%s (shorter than 98304 bytes: not sampled)\n", mode);
    else
        std::printf("%s (%s%%)\n", mode, percentage.c_str());
    return kExitOk;
}

}  // namespace vpack
