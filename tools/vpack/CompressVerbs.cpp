// vpack verbs for compressed files: compress and decompress run Tlzrw1 on one
// file; the caption hook drives a progress line when standard error is a
// terminal. A failure prints the compressor's message alone and exits 1.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "compression/LZRW1.h"
#include "tools/vpack/Terminal.h"
#include "tools/vpack/Verbs.h"

namespace vpack {

namespace {

constexpr const char* kCompressUsage =
    "usage: vpack compress [--mode good|fast|auto] IN OUT\n"
    "\n"
    "Compresses the file IN into the compressed file OUT (an existing OUT is\n"
    "replaced only on success).\n"
    "  --mode good   LZH: slower, smaller (default)\n"
    "  --mode fast   LZRW1/KH: fast, larger\n"
    "  --mode auto   choose per file from two samples\n";

constexpr const char* kDecompressUsage =
    "usage: vpack decompress IN OUT\n"
    "\n"
    "Restores the compressed file IN into OUT (an existing OUT is replaced only\n"
    "on success). The algorithm is taken from the file.\n";

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

std::optional<compression::TCompressMode> ParseMode(const std::string& text) {
    using compression::TCompressMode;
    if (text == "good") return TCompressMode::Good;
    if (text == "fast") return TCompressMode::Fast;
    if (text == "auto") return TCompressMode::Auto;
    return std::nullopt;
}

// The arguments of a verb: its operands and, where the verb takes --mode, the
// last mode given; or the exit status to stop with at once (help printed, or a
// usage error).
struct VerbArgs {
    Args files;
    std::optional<compression::TCompressMode> mode;
    std::optional<int> exit;
};

// Operands and options of `verb`: "--" ends the options, --help or -h prints
// `usage`, --mode VALUE and --mode=VALUE are taken only where `takesMode`.
VerbArgs ParseVerbArgs(const Args& args, const std::string& verb, const char* usage, bool takesMode) {
    VerbArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            parsed.files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (IsHelp(arg)) {
            std::fputs(usage, stdout);
            parsed.exit = kExitOk;
            return parsed;
        } else if (takesMode && (arg == "--mode" || arg.rfind("--mode=", 0) == 0)) {
            std::string value;
            if (arg == "--mode") {
                if (i + 1 == args.size()) {
                    parsed.exit = UsageError(verb + ": --mode needs a value");
                    return parsed;
                }
                value = args[++i];
            } else {
                value = arg.substr(7);
            }
            parsed.mode = ParseMode(value);
            if (!parsed.mode) {
                parsed.exit = UsageError(verb + ": unknown mode '" + value + "' (good, fast or auto)");
                return parsed;
            }
        } else {
            parsed.exit = UsageError(verb + ": unknown option '" + arg + "'");
            return parsed;
        }
    }
    return parsed;
}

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
        std::fprintf(stderr, "%s\n", e.what());
        return kExitFailed;
    }
    if (progress.Enabled()) {
        // Leave the final report on the terminal in place of the progress line.
        progress.Finish();
        std::fprintf(stderr, "%s\n", lz.Caption().c_str());
    }
    return kExitOk;
}

}  // namespace

int RunCompress(const Args& args) {
    const VerbArgs parsed = ParseVerbArgs(args, "compress", kCompressUsage, true);
    if (parsed.exit) return *parsed.exit;
    if (parsed.files.size() != 2) return UsageError("compress needs IN and OUT");
    compression::Tlzrw1 lz;
    if (parsed.mode) lz.CompressMode = *parsed.mode;
    lz.InputFile = parsed.files[0];
    lz.OutputFile = parsed.files[1];
    return RunOperation(lz, [&lz] { lz.Compress(); });
}

int RunDecompress(const Args& args) {
    const VerbArgs parsed = ParseVerbArgs(args, "decompress", kDecompressUsage, false);
    if (parsed.exit) return *parsed.exit;
    if (parsed.files.size() != 2) return UsageError("decompress needs IN and OUT");
    compression::Tlzrw1 lz;
    lz.InputFile = parsed.files[0];
    lz.OutputFile = parsed.files[1];
    return RunOperation(lz, [&lz] { lz.Decompress(); });
}

namespace {

constexpr const char* kAdviseUsage =
    "usage: vpack advise FILE\n"
    "\n"
    "Tells which compression mode suits FILE, judged from two 32768-byte samples\n"
    "packed with the fast coder, and prints the mode (good or fast, as --mode of\n"
    "compress takes it) with the samples' packed size in percent. Files shorter\n"
    "than 98304 bytes are not sampled and always get good.\n";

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

int RunAdvise(const Args& args) {
    const VerbArgs parsed = ParseVerbArgs(args, "advise", kAdviseUsage, false);
    if (parsed.exit) return *parsed.exit;
    if (parsed.files.size() != 1) return UsageError("advise needs one FILE");
    compression::Tlzrw1 lz;
    lz.InputFile = parsed.files[0];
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
