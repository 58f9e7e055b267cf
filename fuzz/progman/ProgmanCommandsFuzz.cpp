// SPDX-License-Identifier: MIT
// fuzz_progman_commands: the Program Manager command reader on arbitrary
// bytes (fuzz/progman/ProgmanCommandsCheck.h has the checks). A failed check
// aborts.
#include <cstdio>
#include <cstdlib>

#include "fuzz/progman/ProgmanCommandsCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = fuzzprogman::CheckCommandsInput(data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "fuzz_progman_commands: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
