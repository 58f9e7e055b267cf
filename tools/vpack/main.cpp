// vpack: compress and restore files, and list, test, extract and create packs.
// This file only dispatches to the verbs; each verb parses its own options.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/vpack/Verbs.h"

namespace {

constexpr const char* kUsage =
    "usage: vpack VERB [OPTIONS] ARGS...\n"
    "\n"
    "Compressed files:\n"
    "  compress [--mode good|fast|auto] IN OUT   compress a file (default mode: good)\n"
    "  decompress IN OUT                         restore a compressed file\n"
    "  advise FILE                               tell which mode suits a file\n"
    "\n"
    "Packs:\n"
    "  list PACK                                 list the entries of a pack\n"
    "  extract [-C DIR] [--item MASK]... [--exclude MASK]... [--plain] [--volume DIR]... PACK\n"
    "                                            extract a pack into DIR\n"
    "  test [--plain] [--volume DIR]... PACK     decompress every entry to nowhere\n"
    "  create [--mode good|fast|auto|store] [--volume-size BYTES]\n"
    "         [--path-option none|full|relative] [--exclude MASK]...\n"
    "         [--volume DIR]... PACK PATH_OR_MASK...\n"
    "                                            write a pack\n"
    "\n"
    "Exit status: 0 success, 1 the operation failed, 2 usage error.\n"
    "Run 'vpack VERB --help' for the options of one verb.\n";

struct Verb {
    const char* name;
    int (*run)(const vpack::Args&);
};

constexpr Verb kVerbs[] = {
    {"compress", vpack::RunCompress}, {"decompress", vpack::RunDecompress},
    {"advise", vpack::RunAdvise},     {"list", vpack::RunList},
    {"extract", vpack::RunExtract},   {"test", vpack::RunTest},
    {"create", vpack::RunCreate},
};

}  // namespace

namespace vpack {
int UsageError(const std::string& message) {
    std::fprintf(stderr, "vpack: %s\nTry 'vpack --help'.\n", message.c_str());
    return kExitUsage;
}
}  // namespace vpack

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return vpack::kExitUsage;
    }
    std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        std::fputs(kUsage, stdout);
        return vpack::kExitOk;
    }
    if (first == "--version") {
        std::printf("vpack 1.1.0\n");
        return vpack::kExitOk;
    }
    vpack::Args args(argv + 2, argv + argc);
    for (const Verb& verb : kVerbs) {
        if (first == verb.name) return verb.run(args);
    }
    return vpack::UsageError("unknown verb '" + first + "'");
}
