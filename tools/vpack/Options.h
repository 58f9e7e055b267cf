// SPDX-License-Identifier: MIT
// The command line of vpack: the verbs, the settings their options make, and
// the one parser that turns the arguments after the verb into them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compression/LZRW1.h"
#include "pack/cPack.h"
#include "tools/vpack/Terminal.h"

namespace vpack {

using Args = std::vector<std::string>;

// One bit per verb, so that an option names every verb that takes it.
enum VerbBit : unsigned {
    kCompress = 1u << 0,
    kDecompress = 1u << 1,
    kAdvise = 1u << 2,
    kList = 1u << 3,
    kExtract = 1u << 4,
    kTest = 1u << 5,
    kCreate = 1u << 6,
    kKeygen = 1u << 7,
};
// The verbs that take "-" for standard input or output as an operand.
constexpr unsigned kStdioVerbs = kCompress | kDecompress | kAdvise;

// What the options set, for every verb; a verb reads only what its options set.
struct Options {
    Args operands;  // everything that is not an option, in order

    // -q and -v: what is said besides errors.
    Verbosity verbosity = Verbosity::Normal;
    // compress and decompress -c: OUT is standard output.
    bool toStdout = false;
    // compress and decompress -f: an existing OUT is replaced without asking.
    bool force = false;

    // compress and create: --mode (create's "store" sets `store` instead).
    std::optional<compression::TCompressMode> mode;
    bool store = false;

    // compress, decompress and the pack verbs: threads to use; 0 (the
    // default) means one per CPU.
    unsigned threads = 0;

    // The pack verbs.
    std::string directory;           // extract -C
    std::vector<std::string> items;  // --item (list, extract, test)
    std::vector<std::string> excludes;
    bool dosMasks = false;  // --item and --exclude are the pack component's 8.3 masks
    std::vector<std::string> volumes;
    bool plain = false;
    bool noChecksums = false;  // create --no-checksums
    std::int64_t volumeSize = 0;
    pack::TPathOption pathOption = pack::TPathOption::poRelative;
    std::string signKey;    // create --sign: the secret key file
    std::string verifyKey;  // extract and test --verify: the public key file
};

struct Verb;

// Parses the arguments after the verb into `options`. Returns the exit status
// when the verb must end at once (its help was printed, or a usage error),
// otherwise nullopt.
std::optional<int> ParseOptions(const Verb& verb, const Args& args, Options& options);

// A verb: its name, its bit, its help text, what its usage errors start with,
// and the function that runs it.
struct Verb {
    const char* name;
    VerbBit bit;
    const char* usage;
    const char* errorPrefix;
    int (*run)(const Options&);
};

}  // namespace vpack
