// SPDX-License-Identifier: MIT
// vpack the way users of stream compressors drive it: "-" and -c for standard
// input and output, compressed data kept off terminals, --volume-size with
// K, M and G, and what -q and -v say.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/compression/TempDir.h"
#include "tests/compression/TestData.h"
#include "tests/tools/RunVpack.h"

using testdata::ReadFile;
using testdata::TempDir;
using testdata::WriteFile;
using vpacktest::Expand;
using vpacktest::Outcome;
using vpacktest::RunSetup;
using vpacktest::RunVpack;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string Text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// A folder for a run's TMPDIR; every scratch file must be gone afterwards.
struct Scratch {
    explicit Scratch(const TempDir& dir) : path(dir / "tmp") { fs::create_directory(path); }
    bool Empty() const { return fs::is_empty(path); }
    std::string path;
};

// Every way of naming standard input and output gives the bytes the named
// files give, and leaves nothing in TMPDIR.
TEST(VpackStreams, StandardInputAndOutputRoundTrip) {
    TempDir dir;
    Scratch tmp(dir);
    const Bytes plain = testdata::Structured(200000, 21);
    WriteFile(dir / "in", plain);
    WriteFile(dir / "empty", {});
    for (const char* mode : {"fast", "good"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(RunVpack(dir, {"compress", "-f", "--mode", mode, dir / "in", dir / "ref.z"}).status, 0);
        ASSERT_EQ(RunVpack(dir, {"compress", "-f", "--mode", mode, dir / "empty", dir / "empty.z"}).status, 0);
        struct Case {
            std::vector<std::string> args;  // "@" stands for the folder
            std::string input;              // file on standard input
            std::string expected;           // file the result must equal
            std::string result;             // file holding it; "" for standard output
        };
        const std::vector<Case> cases = {
            {{"compress", "--mode", mode, "-", "@/out"}, "in", "ref.z", "out"},
            {{"compress", "--mode", mode, "@/in", "-"}, "", "ref.z", ""},
            {{"compress", "--mode", mode, "-", "-"}, "in", "ref.z", ""},
            {{"compress", "--mode", mode, "-c", "@/in"}, "", "ref.z", ""},
            {{"compress", "--mode", mode, "-qc"}, "in", "ref.z", ""},
            {{"compress", "--mode", mode, "--stdout", "-"}, "empty", "empty.z", ""},
            {{"decompress", "-", "@/out"}, "ref.z", "in", "out"},
            {{"decompress", "-c", "@/ref.z"}, "", "in", ""},
            {{"decompress", "-c"}, "ref.z", "in", ""},
            {{"decompress", "-", "-"}, "empty.z", "empty", ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.args[0] + " " + c.args.back());
            const RunSetup setup {.input = c.input.empty() ? "/dev/null" : dir / c.input, .tmpdir = tmp.path};
            const Outcome o = RunVpack(dir, Expand(c.args, dir.path()), setup);
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.err, "");
            EXPECT_EQ(c.result.empty() ? o.out : Text(ReadFile(dir / c.result)), Text(ReadFile(dir / c.expected)));
            EXPECT_TRUE(tmp.Empty());
            fs::remove(dir / "out");
        }
    }
    const Outcome named = RunVpack(dir, {"advise", dir / "in"});
    const Outcome piped = RunVpack(dir, {"advise", "-"}, {.input = dir / "in", .tmpdir = tmp.path});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, named.out);
    EXPECT_TRUE(tmp.Empty());
}

// A failure sends nothing to standard output, names the streams as such, and
// leaves nothing in TMPDIR; so does a reader of standard output that went away.
TEST(VpackStreams, FailuresSendNothingAndLeaveNothing) {
    TempDir dir;
    Scratch tmp(dir);
    const Bytes plain = testdata::Structured(300000, 22);
    WriteFile(dir / "in", plain);
    ASSERT_EQ(RunVpack(dir, {"compress", "--mode", "fast", dir / "in", dir / "in.z"}).status, 0);
    Bytes cut = ReadFile(dir / "in.z");
    cut.resize(cut.size() / 2);
    WriteFile(dir / "cut.z", cut);
    WriteFile(dir / "plain", testdata::Text("no compressed file"));

    Outcome o = RunVpack(dir, {"decompress", "-c", dir / "cut.z"}, {.tmpdir = tmp.path});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err, "");
    o = RunVpack(dir, {"decompress", "-", dir / "out"}, {.input = dir / "plain", .tmpdir = tmp.path});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Lzrw1 : (standard input) : NOT A COMPRESSED FILE !\n");
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_TRUE(tmp.Empty());

    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::close(pipe[0]);  // nobody reads standard output
    o = RunVpack(dir, {"decompress", "-c", dir / "in.z"}, {.output = pipe[1], .tmpdir = tmp.path});
    ::close(pipe[1]);
    EXPECT_EQ(o.status, 1) << "ended by SIGPIPE instead of a failure";
    EXPECT_NE(o.err.find("vpack: cannot write to standard output: Broken pipe"), std::string::npos) << o.err;
    EXPECT_TRUE(tmp.Empty());
}

// Compressed data is neither written to nor read from a terminal: refused
// before anything happens. Restored data may go to a terminal.
TEST(VpackStreams, TerminalsGetNoCompressedData) {
    TempDir dir;
    WriteFile(dir / "in", testdata::Text("text for the terminal\n"));
    ASSERT_EQ(RunVpack(dir, {"compress", dir / "in", dir / "in.z"}).status, 0);
    using vpacktest::kStdin;
    using vpacktest::kStdout;
    struct Case {
        std::vector<std::string> args;
        unsigned onTerminal;
        int status;
        std::string shown;  // expected on the terminal or standard error
    };
    const std::vector<Case> cases = {
        {{"compress", "-c", "@/in"}, kStdout, 1, "vpack: compress: compressed data is not written to a terminal"},
        {{"compress", "@/in", "-"}, kStdout, 1, "vpack: compress: compressed data is not written to a terminal"},
        {{"decompress", "-", "@/out"}, kStdin, 1, "vpack: decompress: compressed data is not read from a terminal"},
        {{"decompress", "-c", "@/in.z"}, kStdout, 0, "text for the terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome o = RunVpack(dir, Expand(c.args, dir.path()), {.onTerminal = c.onTerminal});
        if (o.status == -1) GTEST_SKIP() << "no pseudo-terminal on this machine";
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE((o.terminal + o.err).find(c.shown), std::string::npos) << o.terminal << o.err;
    }
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "in.z"}));
}

// "-" only where a verb can take it, -c with IN alone.
TEST(VpackStreams, StreamOperandsOnlyWhereTheyFit) {
    TempDir dir;
    const std::vector<std::vector<std::string>> cases = {
        {"list", "-"},
        {"extract", "-"},
        {"test", "-"},
        {"create", "-", "@"},
        {"create", "@/p.pck", "-"},
        {"compress", "-c", "a", "b"},
        {"decompress", "--stdout", "a", "b"},
        {"advise", "-c", "a"},
        {"list", "-q", "a"},
    };
    for (const auto& args : cases) {
        const Outcome o = RunVpack(dir, Expand(args, dir.path()));
        EXPECT_EQ(o.status, 2) << args[0] << " " << args[1];
        EXPECT_NE(o.err, "");
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

// --volume-size takes K, M and G as binary multiples; a size it cannot read
// is a usage error.
TEST(VpackStreams, VolumeSizeSuffixes) {
    TempDir dir;
    WriteFile(dir / "data", testdata::Random(2000000, 23));
    struct Case {
        const char* size;
        std::uintmax_t volume1;  // length of volume 1; 0: the pack fits one volume
    };
    const std::vector<Case> cases = {
        {"1440K", 1474560}, {"1474560", 1474560}, {"1m", 1048576}, {"1M", 1048576}, {"2g", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        fs::remove_all(dir / "a");
        fs::remove_all(dir / "b");
        fs::create_directory(dir / "a");
        fs::create_directory(dir / "b");
        const Outcome o = RunVpack(dir, {"create", "--mode", "store", "--volume-size", c.size, "--volume", dir / "a",
                                         "--volume", dir / "b", "p.pck", dir / "data"});
        ASSERT_EQ(o.status, 0) << o.err;
        if (c.volume1 == 0) {
            EXPECT_FALSE(fs::exists(dir / "b/p.pck"));
        } else {
            EXPECT_EQ(fs::file_size(dir / "a/p.pck"), c.volume1);
            EXPECT_TRUE(fs::exists(dir / "b/p.pck"));
        }
    }
    for (const char* bad : {"", "K", "1.5M", "10X", "1KB", "-1K", "0", "0K", " 1K", "1K ", "9999999999G",
                            "99999999999999999999"}) {
        const Outcome o = RunVpack(dir, {"create", "--volume-size", bad, dir / "p.pck", dir / "data"});
        EXPECT_EQ(o.status, 2) << "'" << bad << "'";
        EXPECT_NE(o.err.find("--volume-size"), std::string::npos) << o.err;
    }
    EXPECT_FALSE(fs::exists(dir / "p.pck"));
}

// -q leaves only errors, on a terminal too; -v says more, off a terminal too.
TEST(VpackStreams, QuietAndVerbose) {
    TempDir dir;
    fs::create_directory(dir / "src");
    WriteFile(dir / "src/one", testdata::Structured(100000, 24));
    WriteFile(dir / "src/two", testdata::Structured(1000, 25));
    WriteFile(dir / "in", testdata::Structured(400000, 26));
    const RunSetup terminal {.onTerminal = vpacktest::kStderr};
    const std::vector<std::vector<std::string>> quiet = {
        {"compress", "-q", "@/in", "@/in.z"},
        {"decompress", "-q", "@/in.z", "@/out"},
        {"create", "-q", "@/p.pck", "@/src"},
        {"test", "-q", "@/p.pck"},
        {"extract", "--quiet", "-C", "@/x", "@/p.pck"},
    };
    for (const auto& args : quiet) {
        SCOPED_TRACE(args[0]);
        const Outcome o = RunVpack(dir, Expand(args, dir.path()), terminal);
        if (o.status == -1) GTEST_SKIP() << "no pseudo-terminal on this machine";
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.terminal, "");
        EXPECT_EQ(o.out, "");
    }
    const Outcome failed = RunVpack(dir, {"decompress", "-q", dir / "missing", dir / "out"}, terminal);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.terminal.find("not found"), std::string::npos) << failed.terminal;

    // Off a terminal, -v gives a line per tenth done, the report and the counts.
    Outcome o = RunVpack(dir, {"compress", "-f", "-v", "--mode", "fast", dir / "in", dir / "in.z"});
    EXPECT_EQ(o.status, 0);
    std::ptrdiff_t tenths = 0;
    for (std::size_t at = 0; (at = o.err.find(" MB/s\n" + dir / "in" + ": ", at)) != std::string::npos; ++at) ++tenths;
    EXPECT_GE(tenths, 5) << o.err;  // 13 blocks of input: most tenths are met
    EXPECT_LE(std::count(o.err.begin(), o.err.end(), '\n'), 13) << o.err;
    EXPECT_NE(o.err.find(dir / "in" + ": 100% "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(" MB/s\n" + dir / "in" + " SUCCESFULLY COMPRESSED ("), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(dir / "in" + ": 400000 bytes read, "), std::string::npos) << o.err;
    // The pack verbs name each entry.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"test", "-v", "@/p.pck"}, {"extract", "-v", "-C", "@/y", "@/p.pck"}}) {
        o = RunVpack(dir, Expand(args, dir.path()));
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "one\ntwo\n") << args[0];
    }
}

}  // namespace
