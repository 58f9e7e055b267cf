// SPDX-License-Identifier: MIT
// The option table of vpack and its parser.
#include "tools/vpack/Options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "tools/vpack/ExitStatus.h"

namespace vpack {

namespace {

// Stores an option's value into `options`; returns the usage error (without
// the verb's prefix), or "" when the value is fine. Flags get an empty value.
using Apply = std::string (*)(Options& options, const std::string& value);

struct Option {
    const char* name;    // "--mode"; nullptr for a short option alone
    char letter;         // 'C' for "-C"; 0 for a long option alone
    unsigned verbs;      // the VerbBits of the verbs that take it
    const char* needs;   // the usage error when the value is missing; nullptr for a flag
    Apply apply;
};

template <auto Field>
std::string SetText(Options& o, const std::string& v) {
    o.*Field = v;
    return {};
}
template <auto Field>
std::string Append(Options& o, const std::string& v) {
    (o.*Field).push_back(v);
    return {};
}
template <auto Field>
std::string SetFlag(Options& o, const std::string&) {
    o.*Field = true;
    return {};
}

std::string CompressMode(Options& o, const std::string& v) {
    using compression::TCompressMode;
    if (v == "good") o.mode = TCompressMode::Good;
    else if (v == "fast") o.mode = TCompressMode::Fast;
    else if (v == "auto") o.mode = TCompressMode::Auto;
    else return "unknown mode '" + v + "' (good, fast or auto)";
    return {};
}

std::string PackMode(Options& o, const std::string& v) {
    if (v == "store") {
        o.store = true;
        return {};
    }
    return CompressMode(o, v).empty() ? std::string() : "unknown mode '" + v + "'";
}

// A byte count with an optional binary suffix: K (1024), M (1024^2) or G
// (1024^3), in either case; "1440K" is a 1.44 MB floppy (1474560 bytes).
std::string VolumeSize(Options& o, const std::string& v) {
    const char* kError = "--volume-size needs a number of bytes, optionally with K, M or G (such as 1440K)";
    std::size_t digits = 0;
    while (digits < v.size() && v[digits] >= '0' && v[digits] <= '9') ++digits;
    if (digits == 0 || v.size() - digits > 1) return kError;
    int shift = 0;
    if (digits < v.size()) {
        switch (v.back()) {
            case 'K': case 'k': shift = 10; break;
            case 'M': case 'm': shift = 20; break;
            case 'G': case 'g': shift = 30; break;
            default: return kError;
        }
    }
    errno = 0;
    const long long count = std::strtoll(v.substr(0, digits).c_str(), nullptr, 10);
    if (errno != 0 || count <= 0 || count > (std::numeric_limits<long long>::max() >> shift)) return kError;
    o.volumeSize = static_cast<std::int64_t>(count) << shift;
    return {};
}

// Threads at most: a larger count would only cost memory and start-up time.
constexpr unsigned long kMaxThreads = 256;

std::string Threads(Options& o, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    const unsigned long threads = std::strtoul(v.c_str(), &end, 10);
    if (errno != 0 || end == v.c_str() || *end != '\0' || v[0] == '-' || threads > kMaxThreads)
        return "--threads needs a number from 0 (one per CPU) to " + std::to_string(kMaxThreads);
    o.threads = static_cast<unsigned>(threads);
    return {};
}

template <Verbosity Level>
std::string SetVerbosity(Options& o, const std::string&) {
    o.verbosity = Level;  // the last of -q and -v counts
    return {};
}

std::string PathOption(Options& o, const std::string& v) {
    using pack::TPathOption;
    if (v == "none") o.pathOption = TPathOption::poNone;
    else if (v == "full") o.pathOption = TPathOption::poFullPath;
    else if (v == "relative") o.pathOption = TPathOption::poRelative;
    else return "unknown path option '" + v + "'";
    return {};
}

// The options of every verb. To add one: give Options the field it sets, then
// add one row: long name, short letter, the verbs that take it, the message
// for a missing value (nullptr makes it a flag), and the function storing it
// (SetText, Append and SetFlag serve plain fields; else write one returning
// the usage error for a bad value). Two rows may share a name when their verbs
// differ. Long options take their value as "--name VALUE" or "--name=VALUE",
// short ones as "-X VALUE" or "-XVALUE"; "--" ends the options, "-" is an
// operand, and "--help" or "-h" prints the verb's usage. Short flags may be
// run together ("-qc"); the last letter of such a run may take a value.
constexpr unsigned kTalkingVerbs = kCompress | kDecompress | kExtract | kTest | kCreate;
constexpr Option kOptions[] = {
    {"--quiet", 'q', kTalkingVerbs, nullptr, SetVerbosity<Verbosity::Quiet>},
    {"--verbose", 'v', kTalkingVerbs, nullptr, SetVerbosity<Verbosity::Verbose>},
    {"--stdout", 'c', kCompress | kDecompress, nullptr, SetFlag<&Options::toStdout>},
    {"--force", 'f', kCompress | kDecompress, nullptr, SetFlag<&Options::force>},
    {"--mode", 0, kCompress, "--mode needs a value", CompressMode},
    {"--mode", 0, kCreate, "--mode needs good, fast, auto or store", PackMode},
    {"--threads", 'T', kCompress | kDecompress | kCreate | kExtract | kTest, "--threads needs a number", Threads},
    {nullptr, 'C', kExtract, "-C needs a folder", SetText<&Options::directory>},
    {"--item", 0, kList | kExtract | kTest, "--item needs a mask", Append<&Options::items>},
    {"--exclude", 0, kList | kExtract | kTest | kCreate, "--exclude needs a mask", Append<&Options::excludes>},
    {"--dos-masks", 0, kList | kExtract | kTest | kCreate, nullptr, SetFlag<&Options::dosMasks>},
    {"--plain", 0, kExtract | kTest, nullptr, SetFlag<&Options::plain>},
    {"--no-checksums", 0, kCreate, nullptr, SetFlag<&Options::noChecksums>},
    {"--volume", 0, kList | kExtract | kTest | kCreate, "--volume needs a folder", Append<&Options::volumes>},
    {"--volume-size", 0, kCreate, "--volume-size needs a number of bytes (K, M, G: KiB, MiB, GiB)", VolumeSize},
    {"--path-option", 0, kCreate, "--path-option needs none, full or relative", PathOption},
    {"--sign", 0, kCreate, "--sign needs a secret key file", SetText<&Options::signKey>},
    {"--verify", 0, kExtract | kTest, "--verify needs a public key file", SetText<&Options::verifyKey>},
};

// The row for `arg` (without any attached value) that `verb` takes, or nullptr.
const Option* FindOption(const std::string& arg, unsigned verb) {
    for (const Option& o : kOptions) {
        if (!(o.verbs & verb)) continue;
        const bool named = arg.size() > 2 && o.name && arg == o.name;
        const bool lettered = arg.size() == 2 && o.letter && arg[1] == o.letter;
        if (named || lettered) return &o;
    }
    return nullptr;
}

}  // namespace

std::optional<int> ParseOptions(const Verb& verb, const Args& args, Options& options) {
    const std::string prefix = verb.errorPrefix;
    bool ended = false;
    // Applies `option` with its value: `attached` when given in the same
    // argument, else the next argument. Returns the usage error, or "".
    std::size_t i = 0;
    auto apply = [&](const Option& option, const std::optional<std::string>& attached) -> std::string {
        std::string value;
        if (attached) {
            value = *attached;
        } else if (option.needs) {
            if (i + 1 == args.size()) return option.needs;
            value = args[++i];
        }
        return option.apply(options, value);
    };
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (ended || arg.empty() || arg[0] != '-' || arg == "-") {
            // "-" is standard input or output, which only some verbs take.
            if (arg == "-" && !(verb.bit & kStdioVerbs))
                return UsageError(prefix + "'-' (standard input or output) is not taken by " + verb.name +
                                  ": packs and their files are read and written by name");
            options.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            ended = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(verb.usage, stdout);
            return kExitOk;
        }
        std::string error;
        if (arg.starts_with("--")) {
            // "--name VALUE" or "--name=VALUE".
            const std::size_t cut = arg.find('=');
            const Option* option = FindOption(arg.substr(0, cut), verb.bit);
            if (!option || (cut != std::string::npos && !option->needs))
                return UsageError(prefix + "unknown option '" + arg + "'");
            error = apply(*option, cut == std::string::npos ? std::nullopt : std::optional(arg.substr(cut + 1)));
        } else {
            // "-X", "-XVALUE", "-X VALUE", or flags run together ("-qc").
            for (std::size_t at = 1; at < arg.size() && error.empty(); ++at) {
                const Option* option = FindOption(std::string("-") + arg[at], verb.bit);
                if (!option)
                    return UsageError(prefix + "unknown option '" + (at == 1 ? arg : "-" + arg.substr(at, 1)) + "'");
                if (!option->needs) {
                    error = apply(*option, std::nullopt);
                    continue;
                }
                error = apply(*option, at + 1 < arg.size() ? std::optional(arg.substr(at + 1)) : std::nullopt);
                break;
            }
        }
        if (!error.empty()) return UsageError(prefix + error);
    }
    return std::nullopt;
}

}  // namespace vpack
