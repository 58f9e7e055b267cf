// The option table of vpack and its parser.
#include "tools/vpack/Options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tools/vpack/Verbs.h"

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

std::string VolumeSize(Options& o, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    const long long size = std::strtoll(v.c_str(), &end, 10);
    if (errno != 0 || end == v.c_str() || *end != '\0' || size <= 0) return "--volume-size needs a number of bytes";
    o.volumeSize = size;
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
// operand, and "--help" or "-h" prints the verb's usage.
constexpr Option kOptions[] = {
    {"--mode", 0, kCompress, "--mode needs a value", CompressMode},
    {"--mode", 0, kCreate, "--mode needs good, fast, auto or store", PackMode},
    {"--threads", 'T', kCompress | kDecompress | kCreate | kExtract | kTest, "--threads needs a number", Threads},
    {nullptr, 'C', kExtract, "-C needs a folder", SetText<&Options::directory>},
    {"--item", 0, kExtract, "--item needs a mask", Append<&Options::items>},
    {"--exclude", 0, kExtract | kCreate, "--exclude needs a mask", Append<&Options::excludes>},
    {"--plain", 0, kExtract | kTest, nullptr, SetFlag<&Options::plain>},
    {"--no-checksums", 0, kCreate, nullptr, SetFlag<&Options::noChecksums>},
    {"--volume", 0, kList | kExtract | kTest | kCreate, "--volume needs a folder", Append<&Options::volumes>},
    {"--volume-size", 0, kCreate, "--volume-size needs a number of bytes", VolumeSize},
    {"--path-option", 0, kCreate, "--path-option needs none, full or relative", PathOption},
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
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (ended || arg.empty() || arg[0] != '-' || arg == "-") {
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
        // Split off an attached value: "--name=VALUE" or "-XVALUE".
        const bool isLong = arg.starts_with("--");
        const std::size_t cut = isLong ? arg.find('=') : (arg.size() > 2 ? 2 : std::string::npos);
        const std::string key = arg.substr(0, cut);
        const Option* option = FindOption(key, verb.bit);
        const bool attached = cut != std::string::npos;
        if (!option || (attached && !option->needs)) return UsageError(prefix + "unknown option '" + arg + "'");

        std::string value;
        if (attached) {
            value = arg.substr(isLong ? cut + 1 : cut);
        } else if (option->needs) {
            if (i + 1 == args.size()) return UsageError(prefix + option->needs);
            value = args[++i];
        }
        if (const std::string error = option->apply(options, value); !error.empty())
            return UsageError(prefix + error);
    }
    return std::nullopt;
}

}  // namespace vpack
