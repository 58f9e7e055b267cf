// SPDX-License-Identifier: MIT
// What compress and decompress do to OUT: an existing file is replaced only
// when the user asked (-f, or yes on the terminal) and never when it is IN
// itself; OUT takes IN's permission bits and date. And output that cannot
// reach standard output fails every verb that writes there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/compression/TempDir.h"
#include "tests/compression/TestData.h"
#include "tests/tools/RunVpack.h"
#include "tests/tools/Scratch.h"

using testdata::ReadFile;
using testdata::TempDir;
using testdata::Text;
using testdata::WriteFile;
using vpacktest::Expand;
using vpacktest::Leftovers;
using vpacktest::Outcome;
using vpacktest::RunSetup;
using vpacktest::RunVpack;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st;
}

// Every way of naming an OUT that is there already. `in` is "@/a" (plain
// text) or "@/a.z" (its compressed form); `out` holds "old" beforehand unless
// set up otherwise.
TEST(VpackOut, AnExistingOutIsReplacedOnlyWhenAsked) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // "@" stands for the folder
        std::string answer;             // typed on the terminal; empty: no terminal
        int status;
        const char* message;  // on standard error (or the terminal)
        bool replaced;        // OUT holds the new output; else it is as it was
        std::function<void(const std::string&)> setUp = nullptr;  // OUT other than "old"
    };
    const char* refused = "@/out already exists; not replaced (use -f to replace it)";
    const auto hardLink = [](const std::string& d) { fs::create_hard_link(d + "/a", d + "/out"); };
    const auto symLink = [](const std::string& d) { fs::create_symlink("a", d + "/out"); };
    const std::vector<Case> cases = {
        {"compress, no terminal", {"compress", "@/a", "@/out"}, "", 1, refused, false},
        {"decompress, no terminal", {"decompress", "@/a.z", "@/out"}, "", 1, refused, false},
        {"compress -f", {"compress", "-f", "@/a", "@/out"}, "", 0, "", true},
        {"decompress --force", {"decompress", "--force", "@/a.z", "@/out"}, "", 0, "", true},
        {"compress, the terminal says no", {"compress", "@/a", "@/out"}, "n\n", 1, "@/out already exists; replace it? (y/N)",
         false},
        {"compress, the terminal says nothing", {"compress", "@/a", "@/out"}, "\n", 1, refused, false},
        {"decompress, the terminal says yes", {"decompress", "@/a.z", "@/out"}, "y\n", 0,
         "@/out already exists; replace it? (y/N)", true},
        {"IN named twice", {"compress", "-f", "@/a", "@/a"}, "", 1, "@/a is IN itself; not replaced", false},
        {"IN through a hard link", {"compress", "-f", "@/a", "@/out"}, "", 1, "@/out is IN itself; not replaced", false,
         hardLink},
        {"IN through a symbolic link", {"decompress", "-f", "@/a", "@/out"}, "", 1,
         "@/out is IN itself; not replaced", false, symLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes plain = testdata::Structured(20000, 3);
        WriteFile(dir / "a", plain);
        ASSERT_EQ(RunVpack(dir, {"compress", dir / "a", dir / "a.z"}).status, 0);
        const Bytes compressed = ReadFile(dir / "a.z");
        if (c.setUp)
            c.setUp(dir.path());
        else
            WriteFile(dir / "out", Text("old"));
        const Bytes before = ReadFile(dir / "out");
        const Bytes input = ReadFile(dir / "a");
        const bool onTerminal = !c.answer.empty();
        const RunSetup setup {.onTerminal = onTerminal ? vpacktest::kStdin | vpacktest::kStderr : 0u,
                              .typed = c.answer};
        const Outcome o = RunVpack(dir, Expand(c.args, dir.path()), setup);
        if (onTerminal && o.status == -1 && o.terminal.empty()) GTEST_SKIP() << "no pseudo-terminal on this machine";
        EXPECT_EQ(o.status, c.status) << o.err << o.terminal;
        const std::string said = o.err + o.terminal;
        EXPECT_NE(said.find(Expand({c.message}, dir.path())[0]), std::string::npos) << said;
        const bool compressing = c.args[0] == "compress";
        if (c.replaced)
            EXPECT_EQ(ReadFile(dir / "out"), compressing ? compressed : plain);
        else
            EXPECT_EQ(ReadFile(dir / "out"), before);
        EXPECT_EQ(ReadFile(dir / "a"), input) << "IN itself";
        EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
    }
}

// OUT takes IN's permission bits, never the special ones, and IN's date:
// compress from the plain file, decompress from the compressed one.
TEST(VpackOut, OutTakesThePermissionsAndDateOfIn) {
    struct Case {
        const char* what;
        mode_t mode;      // IN's
        mode_t expected;  // OUT's
        bool force;       // OUT there before (0644, another date)
    };
    const std::vector<Case> cases = {
        {"private", 0600, 0600, false},
        {"private, over a readable file", 0600, 0600, true},
        {"set-user-ID, set-group-ID and sticky dropped", 07755, 0755, false},
        {"read-only for all", 0444, 0444, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "a", testdata::Structured(5000, 4));
        const timespec kDate[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};  // 2001-09-09
        for (const char* step : {"compress", "decompress"}) {
            SCOPED_TRACE(step);
            const bool compressing = std::string(step) == "compress";
            const std::string in = dir / (compressing ? "a" : "a.z");
            const std::string out = dir / (compressing ? "a.z" : "b");
            ASSERT_EQ(::chmod(in.c_str(), c.mode), 0);
            ASSERT_EQ(::utimensat(AT_FDCWD, in.c_str(), kDate, 0), 0);
            if (c.force) WriteFile(out, Text("old"));
            std::vector<std::string> args = {step, in, out};
            if (c.force) args.insert(args.begin() + 1, "-f");
            const Outcome o = RunVpack(dir, args);
            ASSERT_EQ(o.status, 0) << o.err;
            const struct stat st = StatOf(out);
            EXPECT_EQ(st.st_mode & 07777, c.expected);
            EXPECT_EQ(st.st_mtim.tv_sec, kDate[1].tv_sec);
            EXPECT_EQ(st.st_mtim.tv_nsec, kDate[1].tv_nsec);
        }
        EXPECT_EQ(ReadFile(dir / "b"), ReadFile(dir / "a"));
    }
}

// A device node of our own that fails every write as a full disk does (the
// system's "full" device, made in the test's folder); false where device
// nodes cannot be made or opened there.
bool MakeFullDevice(const std::string& path) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) return false;
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

// Every verb that writes standard output, and --help and --version, fail
// with the reason when what they wrote did not reach it.
TEST(VpackOut, WriteErrorsOnStandardOutputFail) {
    TempDir dir;
    if (!MakeFullDevice(dir / "full")) GTEST_SKIP() << "cannot make a device node here";
    fs::create_directory(dir / "tmp");
    WriteFile(dir / "a", testdata::Structured(5000, 5));
    ASSERT_EQ(RunVpack(dir, {"compress", dir / "a", dir / "a.z"}).status, 0);
    ASSERT_EQ(RunVpack(dir, {"create", dir / "p.pck", dir / "a"}).status, 0);
    const std::vector<std::vector<std::string>> runs = {
        {"--help"}, {"--version"}, {"list", "--help"}, {"list", "@/p.pck"}, {"test", "@/p.pck"}, {"advise", "@/a"},
        {"compress", "-c", "@/a"}, {"decompress", "-c", "@/a.z"},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const int full = ::open((dir / "full").c_str(), O_WRONLY);
        ASSERT_GE(full, 0);
        const Outcome o = RunVpack(dir, Expand(args, dir.path()), {.output = full, .tmpdir = dir / "tmp"});
        ::close(full);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "vpack: cannot write to standard output: No space left on device\n");
        EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
    }
}

}  // namespace
