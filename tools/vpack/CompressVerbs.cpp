// SPDX-License-Identifier: MIT
// vpack verbs for compressed files: compress and decompress run Tlzrw1 on one
// file, IN and OUT may be standard input and output ("-", -c); the compressor's
// progress hook drives a progress line with percent done and MB/s. A failure
// of the compressor prints its message alone and exits 1.
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>

#include "compression/LZRW1.h"
#include "platform/FileSystem.h"
#include "platform/Interrupt.h"
#include "platform/Terminal.h"
#include "tools/vpack/StdStreams.h"
#include "tools/vpack/Terminal.h"
#include "tools/vpack/Verbs.h"

namespace vpack {

namespace {

// The compressor's message as vpack prints it: its text, after "IN: " when
// it does not name the file (IN is `in`), and with the system's reason when
// a system call failed.
std::string CompressorMessage(const compression::ELzrw1Exception& e, const std::string& in) {
    std::string text = e.what();
    if (!in.empty() && text.find(in) == std::string::npos) text = in + ": " + text;
    if (e.SystemError() != 0) text += std::string(": ") + std::strerror(e.SystemError());
    return text;
}

// Says why a verb on compressed files failed, unless an interrupt ended it
// (main says that): the compressor's message alone (see CompressorMessage),
// a failure of standard input or output after "vpack: VERB: ". Returns the
// exit status.
int Failed(ProgressLine& progress, const char* verb, const std::optional<StdStreams>& streams,
           const std::string& in, const std::exception& e) {
    progress.Finish();
    if (platform::PendingInterrupt()) return kExitFailed;
    const auto* compressor = dynamic_cast<const compression::ELzrw1Exception*>(&e);
    const std::string text = compressor ? CompressorMessage(*compressor, in) : e.what();
    const std::string what = Printable(streams ? streams->Named(text) : text);
    if (dynamic_cast<const EStdoutFailure*>(&e))
        std::fprintf(stderr, "vpack: %s\n", what.c_str());
    else if (dynamic_cast<const EStdStream*>(&e))
        std::fprintf(stderr, "vpack: %s: %s\n", verb, what.c_str());
    else
        std::fprintf(stderr, "%s\n", what.c_str());
    return kExitFailed;
}

// IN and OUT of compress or decompress: the two operands, or with -c IN alone
// (standard input when not given) and standard output. False when the
// operands do not fit.
bool InAndOut(const Options& o, std::string& in, std::string& out) {
    if (o.toStdout) {
        if (o.operands.size() > 1) return false;
        in = o.operands.empty() ? kStdioOperand : o.operands[0];
        out = kStdioOperand;
        return true;
    }
    if (o.operands.size() != 2) return false;
    in = o.operands[0];
    out = o.operands[1];
    return true;
}

// Compressed data on a terminal would only garble it, and typed in it makes
// no sense: refused before anything is read or written.
bool TerminalRefused(const char* verb, bool compressing, const std::string& in, const std::string& out) {
    if (compressing && out == kStdioOperand && platform::IsTerminal(platform::StdStream::Output)) {
        std::fprintf(stderr, "vpack: %s: compressed data is not written to a terminal; redirect standard output or name OUT\n", verb);
        return true;
    }
    if (!compressing && in == kStdioOperand && platform::IsTerminal(platform::StdStream::Input)) {
        std::fprintf(stderr, "vpack: %s: compressed data is not read from a terminal; redirect standard input or name IN\n", verb);
        return true;
    }
    return false;
}

// What is at OUT before anything is written, and so how it may be written.
enum class OutPlace {
    Free,      // nothing there (or standard output): a new file, which replaces nothing
    Replaced,  // a file the user agreed to replace (-f, or yes on the terminal)
    AsBefore,  // a device or FIFO (or a folder, which fails; or IN is missing): as the compressor does
    Refused,   // IN itself, or an existing file not to be replaced: said why
};

// Looks at OUT: a regular file there is replaced only with -f or a yes on
// the terminal, and never when it is IN itself (the same name, or the same
// file through a hard or symbolic link).
OutPlace LookAtOut(const Options& o, const char* verb, const std::string& in, const platform::FileStatus& inStatus,
                   const std::string& out) {
    if (out == kStdioOperand) return OutPlace::Free;
    // A missing IN fails as the compressor says, before OUT is touched.
    if (in != kStdioOperand && inStatus.kind == platform::FileKind::Missing) return OutPlace::AsBefore;
    const platform::FileStatus outStatus = platform::StatusOf(out);
    const bool same = in == out || (in != kStdioOperand && outStatus.kind != platform::FileKind::Missing &&
                                    inStatus.device == outStatus.device && inStatus.inode == outStatus.inode);
    if (same) {
        std::fprintf(stderr, "vpack: %s: %s is IN itself; not replaced\n", verb, Printable(out).c_str());
        return OutPlace::Refused;
    }
    if (outStatus.kind == platform::FileKind::Missing)
        return platform::NameTaken(out) ? OutPlace::AsBefore : OutPlace::Free;  // a link to nothing is followed
    if (outStatus.kind != platform::FileKind::Regular) return OutPlace::AsBefore;
    if (o.force || (CanAsk() && AskYesNo(Printable(out) + " already exists; replace it? (y/N)")))
        return OutPlace::Replaced;
    std::fprintf(stderr, "vpack: %s: %s already exists; not replaced (use -f to replace it)\n", verb,
                 Printable(out).c_str());
    return OutPlace::Refused;
}

// Runs compress or decompress as `o` says.
int RunFileVerb(const Options& o, bool compressing) {
    const char* verb = compressing ? "compress" : "decompress";
    std::string in, out;
    if (!InAndOut(o, in, out)) return UsageError(std::string(verb) + " needs IN and OUT, or -c and at most IN");
    if (TerminalRefused(verb, compressing, in, out)) return kExitFailed;
    const platform::FileStatus inStatus = in == kStdioOperand ? platform::FileStatus {} : platform::StatusOf(in);
    const OutPlace place = LookAtOut(o, verb, in, inStatus, out);
    if (place == OutPlace::Refused) return kExitFailed;

    compression::Tlzrw1 lz;
    if (compressing && o.mode) lz.CompressMode = *o.mode;
    lz.Threads = o.threads;
    // A new OUT is put in place only while nothing is at its name, so that a
    // file that appears there meanwhile is not replaced either.
    const bool newOnly = place == OutPlace::Free && out != kStdioOperand;
    if (newOnly) {
        lz.HoldOutput = true;
        lz.HoldFolder = platform::DirectoryOf(out);
    }
    // OUT takes IN's permission bits (never the special ones) and its date,
    // as it is made, so that a private file gives a private result.
    if (inStatus.kind == platform::FileKind::Regular && out != kStdioOperand)
        lz.OnOutputReady = [&](platform::File& file) {
            if (!platform::TakePermissionsAndTime(file, inStatus))
                throw EStdStream("cannot give " + out + " the permissions and date of " + in + ": " +
                                 platform::LastErrorText());
        };
    ProgressLine progress(o.verbosity);
    std::optional<StdStreams> streams;
    try {
        streams.emplace(in, out);
        // A longer input could not be recorded; refused before the spool fills TMPDIR.
        streams->SpoolInput(compressing ? compression::lzrw1file::kMaxFileSize
                                        : std::numeric_limits<std::int64_t>::max(),
                            progress);
        lz.InputFile = streams->InputPath();
        lz.OutputFile = streams->OutputPath();
        const std::string name = Printable(streams->Named(lz.InputFile));
        const std::int64_t total = platform::FileLength(lz.InputFile);
        const Meter meter;
        std::int64_t tenthsSaid = -1;  // off a terminal, -v says each tenth once
        // Percent of the input read; MB/s of the uncompressed side. Unset when
        // nothing is shown, so the coder's loops pay nothing for it.
        if (progress.Enabled() || progress.Verbose()) lz.OnRepaint = [&](const std::string& caption) {
            const std::int64_t plain = compressing ? lz.BytesRead : lz.BytesWritten;
            const std::string text = name + ": " + Meter::Percent(lz.BytesRead, total) + " " + meter.Rate(plain);
            if (progress.Enabled()) {
                progress.Show(progress.Verbose() ? text + "  " + Printable(streams->Named(caption)) : text);
            } else if (progress.Verbose() && total > 0 && lz.BytesRead * 10 / total > tenthsSaid) {
                tenthsSaid = lz.BytesRead * 10 / total;
                progress.Say(text);
            }
        };
        if (compressing)
            lz.Compress();
        else
            lz.Decompress();
        if (newOnly && !lz.CommitHeldOutput()) {
            progress.Finish();
            const std::string why = platform::LastErrorText();
            if (platform::NameTaken(out))  // it appeared while IN was coded
                std::fprintf(stderr, "vpack: %s: %s already exists; not replaced (use -f to replace it)\n", verb,
                             Printable(out).c_str());
            else
                std::fprintf(stderr, "vpack: %s: cannot put %s in place: %s\n", verb, Printable(out).c_str(),
                             why.c_str());
            return kExitFailed;
        }
        streams->SendOutput();
        // The compressor's report, and with -v the counts and the time.
        if (progress.Enabled() || progress.Verbose()) progress.Say(Printable(streams->Named(lz.Caption())));
        if (progress.Verbose())
            progress.Say(name + ": " + std::to_string(lz.BytesRead) + " bytes read, " +
                         std::to_string(lz.BytesWritten) + " written, " +
                         std::to_string(static_cast<long long>(meter.Seconds() * 1000)) + " ms, " +
                         meter.Rate(compressing ? lz.BytesRead : lz.BytesWritten));
        return kExitOk;
    } catch (const std::exception& e) {
        return Failed(progress, verb, streams, lz.InputFile, e);
    }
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

int RunCompress(const Options& o) { return RunFileVerb(o, true); }

int RunDecompress(const Options& o) { return RunFileVerb(o, false); }

int RunAdvise(const Options& o) {
    if (o.operands.size() != 1) return UsageError("advise needs one FILE");
    compression::Tlzrw1 lz;
    ProgressLine progress(Verbosity::Quiet);  // advise says its answer alone
    std::optional<StdStreams> streams;
    compression::TCompressMode advice;
    try {
        streams.emplace(o.operands[0], "");
        streams->SpoolInput(std::numeric_limits<std::int64_t>::max(), progress);
        lz.InputFile = streams->InputPath();
        advice = lz.Advise();
    } catch (const std::exception& e) {
        return Failed(progress, "advise", streams, lz.InputFile, e);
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
