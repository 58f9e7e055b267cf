// SPDX-License-Identifier: MIT
// Replays the saved inputs of the fuzz target fuzz_progman_commands as an
// ordinary test, through the target's own checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/progman/ProgmanCommandsCheck.h"

namespace {

namespace fs = std::filesystem;

TEST(ProgmanFuzzReplay, SavedInputsPassTheTargetsChecks) {
    ASSERT_TRUE(fs::is_directory(VANTREL_PROGMAN_CORPUS));
    std::size_t inputs = 0;
    for (const auto& input : fs::directory_iterator(VANTREL_PROGMAN_CORPUS)) {
        SCOPED_TRACE(input.path().filename().string());
        std::ifstream in(input.path(), std::ios::binary);
        const std::vector<std::uint8_t> data {std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(fuzzprogman::CheckCommandsInput(data.data(), data.size()), "");
        ++inputs;
    }
    EXPECT_GT(inputs, 0u);
}

}  // namespace
