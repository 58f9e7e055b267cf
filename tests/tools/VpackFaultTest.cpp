// SPDX-License-Identifier: MIT
// vpack as a hostile or unlucky user meets it, one fixture per kind of fault:
// outputs that are not regular files, a full disk, a pack that cannot be
// finished, and signals. Every case checks the exit status and that nothing
// was lost (old files byte for byte) or left behind (no temporary file, no
// scratch folder).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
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
using vpacktest::Outcome;
using vpacktest::Leftovers;
using vpacktest::RunVpack;
using vpacktest::SmallDisk;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

mode_t TypeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// ---- outputs that are not regular files ---------------------------------------

struct SpecialCase {
    const char* what;
    std::function<bool(const TempDir&)> setUp;  // false: not possible on this machine (skipped)
    std::vector<std::string> args;              // "@" stands for the folder
    int status;
    std::function<void(const TempDir&, const Outcome&)> check;
};

bool MakeNullDevice(const std::string& path) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return false;
    int fd = ::open(path.c_str(), O_WRONLY);  // fails on a "nodev" mount
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

TEST(VpackFaults, OutputsThatAreNotRegularFiles) {
    TempDir fixtures;
    WriteFile(fixtures / "in", testdata::Structured(50000, 3));
    ASSERT_EQ(RunVpack(fixtures, {"compress", fixtures / "in", fixtures / "in.z"}).status, 0);
    ASSERT_EQ(RunVpack(fixtures, {"create", "--mode", "store", "--path-option", "none", fixtures / "plain.pck",
                                  fixtures / "in"}).status, 0);
    ASSERT_EQ(RunVpack(fixtures, {"create", "--path-option", "none", fixtures / "lz.pck", fixtures / "in"}).status, 0);
    const Bytes in = ReadFile(fixtures / "in");
    auto isDevice = [](const TempDir& d, const Outcome&) { EXPECT_EQ(TypeOf(d / "out"), mode_t(S_IFCHR)); };

    const std::vector<SpecialCase> cases = {
        {"compress into a device", [](const TempDir& d) { return MakeNullDevice(d / "out"); },
         {"compress", fixtures / "in", "@/out"}, 0, isDevice},
        {"decompress into a device", [](const TempDir& d) { return MakeNullDevice(d / "out"); },
         {"decompress", fixtures / "in.z", "@/out"}, 0, isDevice},
        {"compress through a link", [](const TempDir& d) {
             WriteFile(d / "real", Text("old"));
             return ::symlink("real", (d / "out").c_str()) == 0;
         },
         {"compress", "-f", fixtures / "in", "@/out"}, 0,
         [&](const TempDir& d, const Outcome&) {
             EXPECT_EQ(TypeOf(d / "out"), mode_t(S_IFLNK)) << "the link stays";
             EXPECT_EQ(ReadFile(d / "real"), ReadFile(fixtures / "in.z"));
         }},
        {"extract --plain replaces a device instead of writing into it",
         [](const TempDir& d) { return MakeNullDevice(d / "in"); },
         {"extract", "--plain", "-C", "@", fixtures / "plain.pck"}, 0,
         [&](const TempDir& d, const Outcome&) {
             EXPECT_EQ(TypeOf(d / "in"), mode_t(S_IFREG));
             EXPECT_EQ(ReadFile(d / "in"), in);
         }},
        {"extract replaces a link instead of writing through it", [](const TempDir& d) {
             WriteFile(d / "victim", Text("old"));
             return ::symlink("victim", (d / "in").c_str()) == 0;
         },
         {"extract", "-C", "@", fixtures / "lz.pck"}, 0,
         [&](const TempDir& d, const Outcome&) {
             EXPECT_EQ(ReadFile(d / "in"), in);
             EXPECT_EQ(ReadFile(d / "victim"), Text("old"));
         }},
        {"list a FIFO", [](const TempDir& d) { return ::mkfifo((d / "p.pck").c_str(), 0600) == 0; },
         {"list", "@/p.pck"}, 1,
         [](const TempDir&, const Outcome& o) { EXPECT_NE(o.err.find("not a regular file"), std::string::npos) << o.err; }},
        {"extract a FIFO", [](const TempDir& d) { return ::mkfifo((d / "p.pck").c_str(), 0600) == 0; },
         {"extract", "-C", "@", "@/p.pck"}, 1,
         [](const TempDir&, const Outcome& o) { EXPECT_NE(o.err.find("not a regular file"), std::string::npos) << o.err; }},
        {"create a pack named as a FIFO", [](const TempDir& d) { return ::mkfifo((d / "p.pck").c_str(), 0600) == 0; },
         {"create", "@/p.pck", fixtures / "in"}, 1,
         [](const TempDir& d, const Outcome& o) {
             EXPECT_NE(o.err.find("not a regular file"), std::string::npos) << o.err;
             EXPECT_EQ(TypeOf(d / "p.pck"), mode_t(S_IFIFO));
         }},
    };
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (!c.setUp(dir)) {
            std::printf("skipped: %s (not possible here)\n", c.what);
            continue;
        }
        const std::vector<std::string> before = dir.Entries();
        const Outcome o = RunVpack(dir, Expand(c.args, dir.path()));
        EXPECT_EQ(o.status, c.status) << o.err;
        c.check(dir, o);
        EXPECT_EQ(dir.Entries(), before) << "a file appeared or vanished";
        EXPECT_EQ(ReadFile(fixtures / "in"), in);
    }
}

// A FIFO named as the output of compress is written in place, for its reader.
TEST(VpackFaults, CompressIntoAFifoFeedsItsReader) {
    TempDir dir;
    WriteFile(dir / "in", Text("hello, pipe"));
    ASSERT_EQ(::mkfifo((dir / "out").c_str(), 0600), 0);
    int reader = ::open((dir / "out").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(RunVpack(dir, {"compress", "--mode", "fast", dir / "in", dir / "out"}).status, 0);
    char got[64] = {};
    EXPECT_GT(::read(reader, got, sizeof got), 8);
    EXPECT_EQ(std::string(got, 4), "WRZL");
    ::close(reader);
    EXPECT_EQ(TypeOf(dir / "out"), mode_t(S_IFIFO));
}

// ---- a pack that cannot be finished ---------------------------------------------

// A create that fails leaves the old pack byte for byte. With no terminal on
// standard input, the next-disk prompt is answered Cancel at once, and volume
// 1, complete by then, is removed unnamed.
TEST(VpackFaults, OldPackSurvivesACreateThatFails) {
    struct Case {
        const char* what;
        std::vector<std::string> args;     // before the pack name and the sources
        std::vector<std::string> sources;  // below the test's folder
        const char* message;
    };
    const std::vector<Case> cases = {
        {"volume too small", {"--volume-size", "30"}, {"s"}, "Volume too small"},
        {"next disk cancelled without a terminal", {"--mode", "store", "--volume-size", "200"}, {"s"}, "cancelled"},
        {"every operand missing", {}, {"no-such-file", "no-folder/*.txt"},
         "no-folder/*.txt: cannot pack: No such file or directory"},
        {"a missing operand and a mask that matches nothing", {}, {"no-such-file", "s/*.none"},
         "no-such-file: cannot pack: No such file or directory\nvpack: nothing to pack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir / "s");
        WriteFile(dir / "s/a", testdata::Random(1000, 5));
        ASSERT_EQ(RunVpack(dir, {"create", dir / "p.pck", dir / "s"}).status, 0);
        const Bytes old = ReadFile(dir / "p.pck");
        std::vector<std::string> args = {"create"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(dir / "p.pck");
        for (const std::string& source : c.sources) args.push_back(dir / source);
        const Outcome o = RunVpack(dir, args);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(ReadFile(dir / "p.pck"), old);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"p.pck", "s"}));
    }
}

// An operand that names nothing is reported and the exit status is 1, but the
// files that are there are packed.
TEST(VpackFaults, MissingOperandIsReportedAndTheRestArePacked) {
    TempDir dir;
    fs::create_directory(dir / "s");
    WriteFile(dir / "s/a", testdata::Random(1000, 5));
    const Outcome o = RunVpack(dir, {"create", dir / "p.pck", dir / "s", dir / "gone"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find(dir / "gone" + ": cannot pack: No such file or directory"), std::string::npos) << o.err;
    const Outcome list = RunVpack(dir, {"list", dir / "p.pck"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find(" a\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(" 1 entry\n"), std::string::npos) << list.out;
}

// A FIFO named among the files to pack is refused by name; nothing waits for a
// writer (a folder's walk passes over it silently).
TEST(VpackFaults, FifoAmongTheFilesIsRefusedNotWaitedOn) {
    TempDir dir;
    fs::create_directory(dir / "s");
    WriteFile(dir / "s/a", testdata::Random(1000, 6));
    ASSERT_EQ(::mkfifo((dir / "s/f").c_str(), 0600), 0);
    const Outcome o = RunVpack(dir, {"create", dir / "p.pck", dir / "s/a", dir / "s/f"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("f: cannot pack: not a regular file"), std::string::npos) << o.err;
    const Outcome list = RunVpack(dir, {"list", dir / "p.pck"});
    EXPECT_NE(list.out.find(" 1 entry\n"), std::string::npos) << list.out;
}

// ---- a full disk ----------------------------------------------------------------

TEST(VpackFaults, FullDiskKeepsTheOlderFile) {
    TempDir fixtures;
    WriteFile(fixtures / "big", testdata::Random(3 << 20, 7));  // 3 MiB that do not compress
    ASSERT_EQ(RunVpack(fixtures, {"create", "--mode", "store", "--path-option", "none", fixtures / "plain.pck",
                                  fixtures / "big"}).status, 0);
    ASSERT_EQ(RunVpack(fixtures, {"create", "--mode", "fast", "--path-option", "none", fixtures / "lz.pck",
                                  fixtures / "big"}).status, 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;  // "@" stands for the small disk
        const char* older;              // the file on the small disk that must survive
    };
    const std::vector<Case> cases = {
        {"extract --plain", {"extract", "--plain", "-C", "@", fixtures / "plain.pck"}, "big"},
        {"extract", {"extract", "-C", "@", fixtures / "lz.pck"}, "big"},
        {"compress", {"compress", "-f", "--mode", "fast", fixtures / "big", "@/big"}, "big"},
        {"create with a volume size beyond the free space",
         {"create", "--mode", "store", "--volume-size", "3000000", "@/p.pck", fixtures / "big"}, "p.pck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SmallDisk disk(dir / "disk");
        if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
        const Bytes older = testdata::Structured(100000, 9);
        WriteFile(dir / "disk" + "/" + c.older, older);
        const Outcome o = RunVpack(dir, Expand(c.args, dir / "disk"));
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_EQ(ReadFile(dir / "disk" + "/" + c.older), older);
        EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
    }
}

// Standard input that does not fit into TMPDIR: the message says where it
// was being written, and nothing is left there.
TEST(VpackFaults, FullTmpdirWhileSpoolingStandardInput) {
    TempDir dir;
    SmallDisk disk(dir / "tmp");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    WriteFile(dir / "input", testdata::Random(2 << 20, 5));  // more than the disk holds
    vpacktest::RunSetup setup;
    setup.input = dir / "input";
    setup.tmpdir = dir / "tmp";
    const Outcome o = RunVpack(dir, {"compress", "-", dir / "out.z"}, setup);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "vpack: compress: cannot write the spool file in TMPDIR: No space left on device\n");
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_FALSE(fs::exists(dir / "out.z"));
}

// ---- signals ----------------------------------------------------------------------

// A vpack child with its own temporary folder; standard error goes to a file.
class Child {
public:
    Child(const TempDir& dir, const std::vector<std::string>& args, int input) : err_(dir / ".stderr") {
        const vpacktest::VpackCommand command(args);
        const vpacktest::Environment env(dir / "tmp");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input >= 0)
            posix_spawn_file_actions_adddup2(&actions, input, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, command.path(), &actions, nullptr, command.argv(), env.envp()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits until `ready` holds while the child still runs; false when it
    // ended first (its exit status is then in `status`).
    bool WaitUntil(const std::function<bool()>& ready, int& status) {
        for (;;) {
            if (ready()) return true;
            int wstatus = 0;
            if (::waitpid(pid_, &wstatus, WNOHANG) == pid_) {
                pid_ = -1;
                status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Sends `signal` and returns the exit status (-1 when killed by a signal).
    int Signal(int signal) {
        ::kill(pid_, signal);
        int status = vpacktest::WaitForExit(pid_);
        pid_ = -1;
        return status;
    }
    pid_t Pid() const { return pid_; }
    std::string Errors() const {
        const Bytes e = ReadFile(err_);
        return std::string(e.begin(), e.end());
    }

private:
    std::string err_;
    pid_t pid_ = -1;
};

bool Holds(const std::string& dir, const std::string& prefix) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().filename().string().starts_with(prefix)) return true;
    return false;
}

// Whether the child `pid` has a file open in a folder in `dir` named with
// `folderPrefix`: an output it writes there, which may have no name yet.
bool WritesBelow(pid_t pid, const std::string& dir, const std::string& folderPrefix) {
    const std::string folder = dir + "/" + folderPrefix;
    std::error_code ec;
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (auto it = fs::directory_iterator(fds, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code gone;  // a descriptor closed meanwhile
        if (fs::read_symlink(it->path(), gone).string().starts_with(folder)) return true;
    }
    return false;
}

// SIGINT, SIGTERM or SIGHUP in the middle of a verb end it as a cancel: exit
// 128 + the signal, every temporary file and scratch folder removed, the
// files it would have replaced unchanged. A pending next-disk prompt on a
// terminal does not keep vpack from ending.
TEST(VpackFaults, SignalsCancelAndRemoveEveryTemporary) {
    TempDir fixtures;
    WriteFile(fixtures / "big", testdata::Random(16 << 20, 11));
    ASSERT_EQ(RunVpack(fixtures, {"create", "--mode", "fast", "--path-option", "none", fixtures / "big.pck",
                                  fixtures / "big"}).status, 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;  // "@" stands for the run's folder
        int signal;
        std::function<bool(const TempDir&, const Child&)> ready;  // the moment to send the signal
        enum { kEmpty, kTerminal, kPipe } input;  // standard input: empty, a terminal, an open pipe
    };
    auto temporaryBeside = [](const TempDir& d, const Child&) { return Holds(d.path(), ".vantrel-"); };
    auto packTemporary = [](const TempDir& d, const Child&) { return Holds(d / "tmp", "PCK"); };
    const std::vector<Case> cases = {
        {"compress", {"compress", "-f", "--mode", "good", fixtures / "big", "@/old"}, SIGTERM, temporaryBeside, Case::kEmpty},
        {"create", {"create", "--mode", "good", "@/old", fixtures / "big"}, SIGHUP, packTemporary, Case::kEmpty},
        {"extract", {"extract", "-C", "@", fixtures / "big.pck"}, SIGINT, temporaryBeside, Case::kEmpty},
        {"test", {"test", fixtures / "big.pck"}, SIGTERM,
         [](const TempDir& d, const Child& c) { return WritesBelow(c.Pid(), d / "tmp", "vpack-test-"); },
         Case::kEmpty},
        // Standard input that has not ended yet is being spooled.
        {"compress from standard input", {"compress", "-f", "-", "@/old"}, SIGINT,
         [](const TempDir& d, const Child&) { return Holds(d / "tmp", "vpack-stdio-"); }, Case::kPipe},
        // Volume 1 is complete when the prompt comes; it stays on its disk.
        {"create waiting at the next-disk prompt",
         {"create", "--mode", "store", "--volume-size", "100000", "@/new.pck", fixtures / "big"}, SIGINT,
         [](const TempDir&, const Child& c) { return c.Errors().find("insert next disk") != std::string::npos; },
         Case::kTerminal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir / "tmp");
        const Bytes old = testdata::Structured(5000, 1);
        WriteFile(dir / "old", old);
        WriteFile(dir / "big", old);  // in the way of the extracted entry
        const std::vector<std::string> args = Expand(c.args, dir.path());
        int master = -1, slave = -1;
        if (c.input == Case::kTerminal) {
            ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        } else if (c.input == Case::kPipe) {
            int ends[2];
            ASSERT_EQ(::pipe(ends), 0);
            slave = ends[0];  // the child reads it
            master = ends[1];
            ASSERT_EQ(::write(master, "some data", 9), 9);
        }
        Child child(dir, args, slave);
        int status = -1;
        const bool ready = child.WaitUntil([&] { return c.ready(dir, child); }, status);
        ASSERT_TRUE(ready) << "vpack ended (status " << status << ") before it could be interrupted: "
                           << child.Errors();
        EXPECT_EQ(child.Signal(c.signal), 128 + c.signal) << child.Errors();
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
        EXPECT_EQ(ReadFile(dir / "old"), old);
        EXPECT_EQ(ReadFile(dir / "big"), old);
        EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
        fs::remove(dir / ".stderr");
        fs::remove(dir / "new.pck");
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"big", "old", "tmp"}));
    }
}

}  // namespace
