// SPDX-License-Identifier: MIT
// vpack: compress and restore files, and list, test, extract and create packs.
// This file finds the verb, parses its options (Options.cpp) and runs it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Interrupt.h"
#include "tools/vpack/Help.h"
#include "tools/vpack/Options.h"
#include "tools/vpack/StdStreams.h"
#include "tools/vpack/Verbs.h"

namespace {

using namespace vpack;

constexpr Verb kVerbs[] = {
    {"compress", kCompress, help::kCompressUsage, "compress: ", RunCompress},
    {"decompress", kDecompress, help::kDecompressUsage, "decompress: ", RunDecompress},
    {"advise", kAdvise, help::kAdviseUsage, "advise: ", RunAdvise},
    {"list", kList, help::kListUsage, "", RunList},
    {"extract", kExtract, help::kExtractUsage, "", RunExtract},
    {"test", kTest, help::kTestUsage, "", RunTest},
    {"create", kCreate, help::kCreateUsage, "", RunCreate},
    {"keygen", kKeygen, help::kKeygenUsage, "keygen: ", RunKeygen},
};

// `status`, unless what was printed to standard output did not all reach it:
// then that is said and the status is a failure.
int Finished(int status) {
    try {
        FlushStdout();
    } catch (const EStdoutFailure& e) {
        std::fprintf(stderr, "vpack: %s\n", e.what());
        return status == kExitOk ? kExitFailed : status;
    }
    return status;
}

}  // namespace

namespace vpack {
int UsageError(const std::string& message) {
    std::fprintf(stderr, "vpack: %s\nTry 'vpack --help'.\n", message.c_str());
    return kExitUsage;
}
}  // namespace vpack

namespace {

// Finds the verb and runs it (or says the usage, the help or the version).
int Run(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(help::kUsage, stderr);
        return kExitUsage;
    }
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        std::fputs(help::kUsage, stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("vpack (Vantrel) %s\n", VANTREL_VERSION);
        return kExitOk;
    }
    for (const Verb& verb : kVerbs) {
        if (first != verb.name) continue;
        Options options;
        if (auto exit = ParseOptions(verb, Args(argv + 2, argv + argc), options)) return *exit;
        // SIGINT, SIGTERM and SIGHUP cancel the verb, which removes what it
        // made; the exit status then tells the signal as a shell would.
        platform::InstallInterruptHandlers();
        const int status = verb.run(options);
        if (const int signal = platform::PendingInterrupt()) {
            std::fprintf(stderr, "vpack: %s\n", platform::EInterrupted(signal).what());
            return platform::InterruptExitStatus();
        }
        return status;
    }
    return UsageError("unknown verb '" + first + "'");
}

}  // namespace

int main(int argc, char** argv) {
    // With TZ unset, the C library looks at /etc/localtime again for every
    // local date it converts to a time: a system call per restored file.
    // Naming that same file in TZ has it read once, with the same rules.
    if (!std::getenv("TZ")) ::setenv("TZ", ":/etc/localtime", 0);
    return Finished(Run(argc, argv));
}
