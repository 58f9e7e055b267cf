// SPDX-License-Identifier: MIT
// vpack advise, and vpack compress in its default (good) and auto modes, end
// to end: what is printed, the identifier chosen, the restored bytes and the
// exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compression/TempDir.h"
#include "tests/compression/TestData.h"
#include "tests/tools/RunVpack.h"

using testdata::Bytes;
using testdata::ReadFile;
using testdata::TempDir;
using testdata::WriteFile;
using vpacktest::Outcome;
using vpacktest::RunVpack;

namespace {

// Runs vpack on files in a fresh temporary folder for each test and checks exit status, output and
// restored bytes. The advice cases sit on both sides of the sampling limit: 98304 bytes, three
// blocks of 32768, are sampled, and 98303 are not. That is why zeros give "fast" at the first
// length and "good" at the second.
TEST(VpackAdvise, PrintsTheAdviceAndThePercentage) {
    TempDir dir;
    struct Case {
        Bytes content;
        std::string printed;
    };
    const Case cases[] = {
        {testdata::Zeros(98304), "fast (0%)\n"},
        {testdata::Random(98304, 1), "good (100%)\n"},
        {testdata::Zeros(98303), "good (shorter than 98304 bytes: not sampled)\n"},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "in", c.content);
        const Outcome o = RunVpack(dir, {"advise", dir / "in"});
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, c.printed);
        EXPECT_EQ(o.err, "");
    }
}

TEST(VpackAdvise, FailuresAndUsageErrors) {
    TempDir dir;
    const Outcome missing = RunVpack(dir, {"advise", dir / "missing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Lzrw1 : Cannot obtain size of " + dir / "missing" + ": No such file or directory\n");
    // Usage errors exit with 2, unlike the 1 of a file that cannot be read. No file "a" or "b" is
    // created here, so a 2 also shows that the arguments are rejected ahead of any missing-file
    // failure.
    EXPECT_EQ(RunVpack(dir, {"advise"}).status, 2);
    EXPECT_EQ(RunVpack(dir, {"advise", "a", "b"}).status, 2);
    EXPECT_EQ(RunVpack(dir, {"advise", "--mode", "a"}).status, 2);
}

TEST(VpackGoodAndAuto, DefaultIsGoodAndAutoChoosesPerFile) {
    TempDir dir;
    struct Case {
        std::vector<std::string> mode;
        Bytes content;
        std::string identifier;
    };
    // The empty mode passes no option and so tests the default. Both auto inputs have 98304 bytes,
    // the shortest length that is sampled, so their content decides the identifier.
    const Case cases[] = {
        {{}, testdata::Structured(70000, 2), "!HZL"},
        {{"--mode", "good"}, testdata::Zeros(100), "!HZL"},
        {{"--mode", "auto"}, testdata::Zeros(98304), "WRZL"},
        {{"--mode", "auto"}, testdata::Random(98304, 3), "!HZL"},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "in", c.content);
        std::vector<std::string> args{"compress", "-f"};  // in.z of the case before is replaced
        args.insert(args.end(), c.mode.begin(), c.mode.end());
        args.push_back(dir / "in");
        args.push_back(dir / "in.z");
        // A failure must end the test here, or the checks below could read the in.z left by the
        // case before.
        ASSERT_EQ(RunVpack(dir, args).status, 0);
        const Bytes packed = ReadFile(dir / "in.z");
        // Guards the four-byte read of the identifier below.
        ASSERT_GE(packed.size(), 8u);
        EXPECT_EQ(std::string(packed.begin(), packed.begin() + 4), c.identifier);
        // The second and later cases find an existing out file, hence -f here too.
        ASSERT_EQ(RunVpack(dir, {"decompress", "-f", dir / "in.z", dir / "out"}).status, 0);
        EXPECT_EQ(ReadFile(dir / "out"), c.content);
    }
}

}  // namespace
