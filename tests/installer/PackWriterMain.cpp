// test_pack_writer: writes a single-volume pack from files, for the demo
// medium and the end-to-end test while no other pack writer is at hand.
// Usage: test_pack_writer [--mode fast|good] PACK FILE...
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/installer/PackWriter.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    compression::TCompressMode mode = compression::TCompressMode::Good;
    if (args.size() >= 2 && args[0] == "--mode") {
        mode = args[1] == "fast" ? compression::TCompressMode::Fast : compression::TCompressMode::Good;
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() < 2) {
        std::fputs("usage: test_pack_writer [--mode fast|good] PACK FILE...\n", stderr);
        return 2;
    }
    try {
        installer::testing::WritePack(args[0], {args.begin() + 1, args.end()}, mode);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "test_pack_writer: %s\n", error.what());
        return 1;
    }
    return 0;
}
