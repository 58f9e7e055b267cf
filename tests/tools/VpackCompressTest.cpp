// SPDX-License-Identifier: MIT
// vpack compress / decompress end to end: exit statuses, the exception's
// message alone on standard error, silence when standard error is not a
// terminal, and per-verb help.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/compression/TempDir.h"
#include "tests/compression/TestData.h"
#include "tests/tools/RunVpack.h"

using testdata::ReadFile;
using testdata::TempDir;
using testdata::WriteFile;
using vpacktest::Outcome;
using vpacktest::RunVpack;

namespace {

// RunVpack points standard output and error at capture files unless told otherwise, so a progress
// line or report printed off a terminal would turn up in `c.err` or `c.out` and fail the
// comparison with the empty string.
TEST(VpackCompress, FastRoundTripIsSilentOffTerminal) {
    TempDir dir;
    auto src = testdata::Structured(100000, 11);
    WriteFile(dir / "in", src);
    Outcome c = RunVpack(dir, {"compress", "--mode", "fast", dir / "in", dir / "in.z"});
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err, "");
    EXPECT_EQ(c.out, "");
    auto z = ReadFile(dir / "in.z");
    // This has to stop the test on failure: the next line takes four bytes from `z`, which would
    // run past the end of a shorter file.
    ASSERT_GE(z.size(), 4u);
    EXPECT_EQ(std::string(z.begin(), z.begin() + 4), "WRZL");
    Outcome d = RunVpack(dir, {"decompress", dir / "in.z", dir / "out"});
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.err, "");
    EXPECT_EQ(ReadFile(dir / "out"), src);
    // Covers the `--mode=fast` spelling next to `--mode fast`. Comparing with `z` also demands
    // that two runs over the same input write identical bytes.
    EXPECT_EQ(RunVpack(dir, {"compress", "--mode=fast", dir / "in", dir / "in2.z"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "in2.z"), z);
}

// Good mode codes on several threads; the file is the same for every count.
TEST(VpackCompress, ThreadCountDoesNotChangeTheFile) {
    TempDir dir;
    const auto src = testdata::Structured(300000, 13);
    WriteFile(dir / "in", src);
    ASSERT_EQ(RunVpack(dir, {"compress", "--threads", "1", dir / "in", dir / "one.z"}).status, 0);
    const auto one = ReadFile(dir / "one.z");
    // Each round rewrites many.z, hence the `-f`. After the loop it holds the `--threads=3`
    // output, which the decompression below restores.
    for (const char* threads : {"-T2", "-T0", "--threads=3"}) {
        ASSERT_EQ(RunVpack(dir, {"compress", "-f", threads, dir / "in", dir / "many.z"}).status, 0) << threads;
        EXPECT_EQ(ReadFile(dir / "many.z"), one) << threads;
    }
    ASSERT_EQ(RunVpack(dir, {"decompress", "-T", "2", dir / "many.z", dir / "out"}).status, 0);
    EXPECT_EQ(ReadFile(dir / "out"), src);
}

// Every way of giving the thread count gives the same file and restores it.
TEST(VpackCompress, ThreadCountsGiveTheSameFile) {
    TempDir dir;
    auto src = testdata::Structured(300000, 13);
    WriteFile(dir / "in", src);
    ASSERT_EQ(RunVpack(dir, {"compress", "--mode", "fast", "-T", "1", dir / "in", dir / "one.z"}).status, 0);
    const auto one = ReadFile(dir / "one.z");
    // Each entry is one or two words, so both attached and separate values are tried; the edits to
    // `args` below must work for either length.
    for (const std::vector<std::string>& threads : std::vector<std::vector<std::string>>{
             {"-T", "0"}, {"-T3"}, {"--threads", "2"}, {"--threads=8"}}) {
        SCOPED_TRACE(threads[0]);
        std::vector<std::string> args = {"compress", "-f", "--mode", "fast"};  // each count replaces the last
        args.insert(args.end(), threads.begin(), threads.end());
        args.insert(args.end(), {dir / "in", dir / "n.z"});
        ASSERT_EQ(RunVpack(dir, args).status, 0);
        EXPECT_EQ(ReadFile(dir / "n.z"), one);
        // Turns the compress command into its inverse. With `-T 0`, {compress, -f, --mode, fast,
        // -T, 0, in, n.z} loses words 2 and 3, since decompress refuses `--mode`, and becomes
        // {decompress, -f, -T, 0, n.z, out}. The paths are set counting from the end, so a
        // one-word thread option works too. `-f` stays because out exists from the second round
        // on.
        args[0] = "decompress";
        args.erase(args.begin() + 2, args.begin() + 4);
        args.back() = dir / "out";
        args[args.size() - 2] = dir / "n.z";
        ASSERT_EQ(RunVpack(dir, args).status, 0);
        EXPECT_EQ(ReadFile(dir / "out"), src);
    }
}

// On a terminal, the progress line shows percent done and MB/s in place, and
// the report ends its own line; -v adds the compressor's counters.
TEST(VpackCompress, TerminalShowsProgressThenTheReport) {
    TempDir dir;
    WriteFile(dir / "in", testdata::Structured(100000, 12));
    const vpacktest::RunSetup terminal {.onTerminal = vpacktest::kStderr};
    Outcome o = RunVpack(dir, {"compress", "-v", "--mode", "fast", dir / "in", dir / "in.z"}, terminal);
    EXPECT_EQ(o.status, 0);
    // A reference, not a copy: once `o` is assigned again below, `shown` refers to the text of the
    // decompress run.
    const std::string& shown = o.terminal;
    // Carriage return plus the erase-to-end-of-line sequence is what redraws the line in place.
    // `/` binds tighter than `+`, so the path is joined before the strings are.
    EXPECT_NE(shown.find("\r\x1b[K" + dir / "in" + ": "), std::string::npos) << shown;
    EXPECT_NE(shown.find("% "), std::string::npos) << shown;
    // 32768 is less than the 100000 bytes of input, so this matches counters drawn partway through
    // the run.
    EXPECT_NE(shown.find(" MB/s  (LZRW1/KH) READ : 32768  WRITTEN : "), std::string::npos) << shown;
    const std::string report = dir / "in" + " SUCCESFULLY COMPRESSED (";
    ASSERT_NE(shown.find(report), std::string::npos) << shown;
    // The terminal turns the newline vpack writes into "\r\n". The assertion above guarantees that
    // `shown` is long enough for `size() - 2`.
    EXPECT_EQ(shown.substr(shown.size() - 2), "\r\n") << "the report ends its own line";

    o = RunVpack(dir, {"decompress", dir / "missing", dir / "out"}, terminal);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.terminal.find("Lzrw1 : Inputfile " + dir / "missing" + " not found !"), std::string::npos) << o.terminal;
}

// The compressor's message, with the system's reason where a system call
// failed, and after the file's name where the message does not name it.
TEST(VpackCompress, FailurePrintsTheMessageAloneAndExits1) {
    TempDir dir;
    Outcome c = RunVpack(dir, {"compress", "--mode", "fast", dir / "missing", dir / "out"});
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.err, "Lzrw1 : Cannot obtain size of " + dir / "missing" + ": No such file or directory\n");
    std::filesystem::create_directory(dir / "folder");
    c = RunVpack(dir, {"compress", dir / "folder", dir / "out"});
    EXPECT_EQ(c.err, "Lzrw1 : Cannot obtain size of " + dir / "folder" + ": Is a directory\n");
    WriteFile(dir / "plain", testdata::Text("not compressed"));
    Outcome d = RunVpack(dir, {"decompress", dir / "plain", dir / "out"});
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.err, "Lzrw1 : " + dir / "plain" + " : NOT A COMPRESSED FILE !\n");
    // A compressed file that records one byte more than it holds.
    WriteFile(dir / "text", testdata::Text(std::string(5000, 'a') + "tail"));
    ASSERT_EQ(RunVpack(dir, {"compress", "--mode", "fast", dir / "text", dir / "text.z"}).status, 0);
    auto bytes = ReadFile(dir / "text.z");
    // Byte 4 is the first after the "WRZL" signature. The text is 5004 bytes, 0x138C, so the low
    // byte goes from 0x8C to 0x8D without a carry and the recorded size becomes 5005.
    ++bytes[4];
    WriteFile(dir / "text.z", bytes);
    d = RunVpack(dir, {"decompress", dir / "text.z", dir / "out"});
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.err, dir / "text.z" + ": Lzrw1/KH : Sizes do not match !! Corruption\n");
    // No "out" in the list: none of the failed runs above left an output, not even the one that
    // failed on the size check. RunVpack has already removed its capture files.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"folder", "plain", "text", "text.z"}));
}

TEST(VpackCompress, UsageErrorsExit2) {
    TempDir dir;
    // Wrong operand counts, unknown or valueless options, bad thread counts, and options the verb
    // does not take. The test creates none of the named files; a missing input exits 1 elsewhere
    // in these tests, so 2 shows that the command line itself was refused.
    const std::vector<std::vector<std::string>> cases = {
        {"compress"},
        {"compress", "only-in"},
        {"compress", "a", "b", "c"},
        {"compress", "--mode", "best", "a", "b"},
        {"compress", "--mode"},
        {"compress", "--level", "a", "b"},
        {"decompress", "a"},
        {"decompress", "--mode", "fast", "a", "b"},
        {"create", "-T", "two", "a", "b"},
        {"extract", "--threads=-1", "a"},
        {"test", "-T"},
        {"compress", "-T", "many", "a", "b"},
        {"compress", "--threads", "-1", "a", "b"},
        {"compress", "--threads=257", "a", "b"},
        {"decompress", "-T"},
        {"advise", "-T", "2", "a"},
    };
    for (const auto& args : cases) {
        Outcome o = RunVpack(dir, args);
        EXPECT_EQ(o.status, 2) << args.size() << " args starting " << args[0];
        EXPECT_NE(o.err, "");
    }
}

// Help that was asked for is a success: it goes to standard output with status 0, whereas a usage
// error writes to standard error and exits 2.
TEST(VpackCompress, HelpPerVerb) {
    TempDir dir;
    for (const char* verb : {"compress", "decompress"}) {
        Outcome o = RunVpack(dir, {verb, "--help"});
        EXPECT_EQ(o.status, 0);
        EXPECT_NE(o.out.find(std::string("usage: vpack ") + verb), std::string::npos) << o.out;
        EXPECT_EQ(o.err, "");
    }
    EXPECT_EQ(RunVpack(dir, {"--version"}).status, 0);
}

}  // namespace
