// SPDX-License-Identifier: MIT
// What vpack extract writes at an entry's name: a FIFO, socket or device
// node there is replaced by the entry, never opened; a replaced file's
// set-user-ID, set-group-ID and sticky bits never come with the new content.
// Each case runs with one thread and with the default threads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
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

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Each element is a set of options that With() puts after the verb; the empty one passes no -T, so
// vpack picks its own thread count.
const std::vector<std::vector<std::string>> kThreads = {{"-T", "1"}, {}};

// lstat looks at the node itself, so a link is not followed. A name that cannot be examined gives
// 0, which is no regular file and has no execute bit, so the checks below fail on it.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

bool MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The length must be strictly below the size of sun_path: copy() adds no terminator, so the
    // path ends at a zero byte left from the empty initialiser.
    if (fd < 0 || path.size() >= sizeof addr.sun_path) return false;
    path.copy(addr.sun_path, path.size());
    // bind() creates the node in the file system, and closing the descriptor does not remove it,
    // so extract finds a socket that nobody serves.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound;
}

// Inserts `more` right after the verb, so `args` must not be empty: {"extract", "-C", d, p} with
// {"-T", "1"} becomes extract -T 1 -C d p.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.begin() + 1, more.begin(), more.end());
    return args;
}

TEST(VpackTargets, SpecialFilesAtEntryNamesAreReplacedNotOpened) {
    TempDir fixtures;
    fs::create_directory(fixtures / "src");
    const std::vector<std::string> names = {"fifo", "sock", "dev"};
    // With path option none, src/fifo comes out as plain fifo, directly on the node prepared under
    // that name.
    std::vector<std::string> create = {"create", "--path-option", "none", fixtures / "p.pck"};
    for (const std::string& n : names) {
        WriteFile(fixtures / ("src/" + n), testdata::Text("entry " + n));
        create.push_back(fixtures / ("src/" + n));
    }
    ASSERT_EQ(RunVpack(fixtures, create).status, 0);
    for (const auto& threads : kThreads) {
        SCOPED_TRACE(threads.empty() ? "default threads" : "one thread");
        TempDir dir;
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
        // A reader, so that a FIFO opened for writing would not wait: the
        // test then fails on what is left, rather than hanging.
        const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
        // O_NONBLOCK lets the read end open at once although no writer exists yet.
        ASSERT_GE(reader, 0);
        ASSERT_TRUE(MakeSocket(dir / "sock"));
        // A null device node of our own, in the test's folder.
        const bool device = ::mknod((dir / "dev").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
        // Creating a device node usually needs privileges. Without it, dev is still extracted and
        // checked below, but as a new name.
        if (!device) std::printf("no device node here: that case is left out\n");
        const Outcome o = RunVpack(dir, With({"extract", "-C", dir.path(), fixtures / "p.pck"}, threads));
        ::close(reader);
        EXPECT_EQ(o.status, 0) << o.err;
        for (const std::string& n : names) {
            // The type needs its own check, as a write into the null device would succeed too and
            // leave the node in place.
            EXPECT_TRUE(S_ISREG(ModeOf(dir / n))) << n;
            EXPECT_EQ(ReadFile(dir / n), testdata::Text("entry " + n)) << n;
        }
    }
}

TEST(VpackTargets, ReplacedFilesKeepNoSpecialBits) {
    TempDir fixtures;
    fs::create_directory(fixtures / "src");
    WriteFile(fixtures / "src/a.sh", testdata::Text("#!/bin/sh\necho packed\n"));
    ASSERT_EQ(::chmod((fixtures / "src/a.sh").c_str(), 0755), 0);
    struct Pack {
        const char* what;
        std::vector<std::string> options;  // of create
        std::vector<std::string> extract;  // more options of extract
    };
    // Each variant builds its pack anew at the same path, and both thread settings then extract
    // from it.
    const std::vector<Pack> packs = {
        {"with checksums", {}, {}},
        {"without checksums", {"--no-checksums"}, {}},
        {"stored, read plain", {"--mode", "store", "--no-checksums"}, {"--plain"}},
    };
    for (const Pack& p : packs) {
        std::vector<std::string> create = {"create", "--path-option", "none"};
        create.insert(create.end(), p.options.begin(), p.options.end());
        create.push_back(fixtures / "p.pck");
        create.push_back(fixtures / "src/a.sh");
        ASSERT_EQ(RunVpack(fixtures, create).status, 0) << p.what;
        for (const auto& threads : kThreads) {
            SCOPED_TRACE(std::string(p.what) + (threads.empty() ? ", default threads" : ", one thread"));
            TempDir dir;
            WriteFile(dir / "a.sh", testdata::Text("#!/bin/sh\necho old\n"));
            // 06755 is set-user-ID (04000) and set-group-ID (02000) on top of 0755. It is set
            // after the content is written, since a write can clear these bits.
            ASSERT_EQ(::chmod((dir / "a.sh").c_str(), 06755), 0);
            std::vector<std::string> args = {"extract"};
            args.insert(args.end(), p.extract.begin(), p.extract.end());
            args.insert(args.end(), {"-C", dir.path(), fixtures / "p.pck"});
            const Outcome o = RunVpack(dir, With(args, threads));
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(ReadFile(dir / "a.sh"), ReadFile(fixtures / "src/a.sh"));
            // A missing file would pass this check with mode 0; the next one catches that. Old and
            // packed file both have 0755, so owner execute is expected whichever of them supplies
            // the mode.
            EXPECT_EQ(ModeOf(dir / "a.sh") & 07000, 0u);
            EXPECT_NE(ModeOf(dir / "a.sh") & 0100, 0u) << "the execute bits stay";
        }
    }
}

}  // namespace
