// SPDX-License-Identifier: MIT
// The replacing output against what may stand at its name: nothing, a regular
// file (its mode and owner carry over), links, a FIFO, a device node, a
// socket and a folder; and a folder where no temporary file can be made.
// Each case checks the outcome and that nothing was lost or left behind.
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/compression/TempDir.h"
#include "tests/compression/TestData.h"

using testdata::ReadFile;
using testdata::TempDir;
using testdata::Text;
using testdata::WriteFile;

namespace {

using Rules = platform::OutputRules;
constexpr Rules kFollow {};
constexpr Rules kReplaceLink {Rules::Link::Replace, Rules::Special::WriteInPlace};
constexpr Rules kRefuseSpecial {Rules::Link::Follow, Rules::Special::Refuse};
constexpr Rules kReplaceSpecial {Rules::Link::Replace, Rules::Special::Replace};

mode_t TypeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

struct Case {
    const char* what;
    // Lays out the folder; returns false when the machine cannot (the case is skipped).
    std::function<bool(const TempDir&)> setUp;
    Rules rules;
    bool opens;
    // After Commit: what "out" is, the file holding the new bytes (nullptr:
    // none to read), and the folder's names (no temporary file among them).
    // Discarded or refused, the folder is as before.
    mode_t typeAfter;
    const char* written;
    const char* keptOld;  // a file that holds "old" in every case
    std::vector<std::string> entries;
};

bool MakeOld(const TempDir& d, const std::string& name) {
    WriteFile(d / name, Text("old"));
    return true;
}

std::vector<Case> Cases() {
    return {
        {"missing name", [](const TempDir&) { return true; }, kFollow, true, S_IFREG, "out", nullptr, {"out"}},
        {"regular file", [](const TempDir& d) { return MakeOld(d, "out"); }, kFollow, true, S_IFREG, "out", nullptr,
         {"out"}},
        {"link to a file is followed",
         [](const TempDir& d) { return MakeOld(d, "real") && ::symlink("real", (d / "out").c_str()) == 0; }, kFollow,
         true, S_IFLNK, "real", nullptr, {"out", "real"}},
        {"dangling link is followed", [](const TempDir& d) { return ::symlink("later", (d / "out").c_str()) == 0; },
         kFollow, true, S_IFLNK, "later", nullptr, {"later", "out"}},
        {"link replaced, not followed",
         [](const TempDir& d) { return MakeOld(d, "real") && ::symlink("real", (d / "out").c_str()) == 0; },
         kReplaceLink, true, S_IFREG, "out", "real", {"out", "real"}},
        {"device written in place",
         [](const TempDir& d) {
             // The null device, made here; a folder on a "nodev" mount cannot open it.
             if (::mknod((d / "out").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return false;
             int fd = ::open((d / "out").c_str(), O_WRONLY);
             if (fd >= 0) ::close(fd);
             return fd >= 0;
         },
         kFollow, true, S_IFCHR, nullptr, nullptr, {"out"}},
        {"folder refused", [](const TempDir& d) { return ::mkdir((d / "out").c_str(), 0755) == 0; }, kFollow, false,
         S_IFDIR, nullptr, nullptr, {"out"}},
        {"socket refused (cannot be opened)",
         [](const TempDir& d) {
             sockaddr_un addr {};
             addr.sun_family = AF_UNIX;
             std::string path = d / "out";
             if (path.size() >= sizeof addr.sun_path) return false;
             path.copy(addr.sun_path, path.size());
             int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             bool bound = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
             if (s >= 0) ::close(s);
             return bound;
         },
         kFollow, false, 0, nullptr, nullptr, {}},
        {"FIFO refused for a volume", [](const TempDir& d) { return ::mkfifo((d / "out").c_str(), 0600) == 0; },
         kRefuseSpecial, false, 0, nullptr, nullptr, {}},
        // Opening it would wait for a reader: the test would hang.
        {"FIFO replaced for an entry", [](const TempDir& d) { return ::mkfifo((d / "out").c_str(), 0600) == 0; },
         kReplaceSpecial, true, S_IFREG, "out", nullptr, {"out"}},
        {"device replaced for an entry",
         [](const TempDir& d) { return ::mknod((d / "out").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         kReplaceSpecial, true, S_IFREG, "out", nullptr, {"out"}},
    };
}

TEST(ReplacingOutputRules, WhatStandsAtTheName) {
    for (const Case& c : Cases()) {
        for (bool commit : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (commit ? ", committed" : ", discarded"));
            TempDir dir;
            if (!c.setUp(dir)) {
                std::printf("skipped: %s (not possible here)\n", c.what);
                continue;
            }
            const std::vector<std::string> before = dir.Entries();
            const mode_t typeBefore = TypeOf(dir / "out");
            platform::ReplacingOutput out;
            ASSERT_EQ(out.Open(dir / "out", c.rules), c.opens);
            if (c.opens) {
                ASSERT_EQ(out.file().Write("new", 3), 3);
                if (commit) {
                    EXPECT_TRUE(out.Commit());
                } else {
                    out.Discard();
                }
            }
            if (commit && c.opens) {
                EXPECT_EQ(TypeOf(dir / "out"), c.typeAfter);
                if (c.written) {
                    EXPECT_EQ(ReadFile(dir / c.written), Text("new"));
                }
                EXPECT_EQ(dir.Entries(), c.entries);
            } else {
                EXPECT_EQ(TypeOf(dir / "out"), typeBefore);
                if (c.written && TypeOf(dir / c.written) == S_IFREG) {
                    EXPECT_EQ(ReadFile(dir / c.written), Text("old")) << "the target changed";
                }
                EXPECT_EQ(dir.Entries(), before);
            }
            if (c.keptOld) {
                EXPECT_EQ(ReadFile(dir / c.keptOld), Text("old"));
            }
        }
    }
}

// A FIFO named as output is written in place: the reader gets the bytes and
// the FIFO stays a FIFO.
TEST(ReplacingOutputRules, FifoIsWrittenInPlace) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "out").c_str(), 0600), 0);
    int reader = ::open((dir / "out").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    platform::ReplacingOutput out;
    ASSERT_TRUE(out.Open(dir / "out"));
    EXPECT_TRUE(out.Special());
    ASSERT_EQ(out.file().Write("new", 3), 3);
    ASSERT_TRUE(out.Commit());
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 3);
    EXPECT_EQ(std::string(got, 3), "new");
    ::close(reader);
    EXPECT_EQ(TypeOf(dir / "out"), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"out"});
}

// The replacement keeps the permission bits, and (where the process may give
// files away) the owner and group, of the file it replaces, but never its
// set-user-ID, set-group-ID or sticky bits; the space the old file frees is
// known before the rename.
TEST(ReplacingOutputRules, ReplacedFileKeepsModeAndOwner) {
    for (const auto& [before, after] :
         {std::pair {0640u, 0640u}, std::pair {06755u, 0755u}, std::pair {01777u, 0777u}}) {
        SCOPED_TRACE(before);
        TempDir dir;
        WriteFile(dir / "out", std::vector<std::uint8_t>(8192, 'o'));
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown((dir / "out").c_str(), 12345, 23456), 0);
        }
        ASSERT_EQ(::chmod((dir / "out").c_str(), before), 0);  // after chown, which clears the ID bits
        platform::ReplacingOutput out;
        ASSERT_TRUE(out.Open(dir / "out"));
        EXPECT_FALSE(out.InPlace());
        EXPECT_GE(out.ReplacedBytes(), 8192);
        ASSERT_TRUE(out.Commit());
        struct stat st {};
        ASSERT_EQ(::stat((dir / "out").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, after);
        EXPECT_EQ(st.st_size, 0);
        if (root) {
            EXPECT_EQ(st.st_uid, 12345u);
            EXPECT_EQ(st.st_gid, 23456u);
        }
    }
}

// A new file gets the mode an ordinary create gives under the umask.
TEST(ReplacingOutputRules, NewFileTakesTheUmask) {
    TempDir dir;
    const mode_t previous = ::umask(027);
    platform::ReplacingOutput out;
    const bool opened = out.Open(dir / "new") && out.Commit();
    ::umask(previous);
    ASSERT_TRUE(opened);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// In a folder where this process may not create files, a writable file is
// written in place. As root (who may create anywhere) the check runs in a
// child that has given up root.
TEST(ReplacingOutputRules, WritesInPlaceWhereNoTemporaryCanBeMade) {
    TempDir dir;
    const std::string folder = dir / "ro", target = folder + "/out";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    WriteFile(target, Text("old"));
    constexpr uid_t kNobody = 65534;
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
        ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    } else {
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    auto attempt = [&] {
        platform::ReplacingOutput out;
        return out.Open(target) && out.InPlace() && out.file().Write("new", 3) == 3 && out.Commit();
    };
    bool ok;
    if (root) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) ::_exit(::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && attempt() ? 0 : 1);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    } else {
        ok = attempt();
        ::chmod(folder.c_str(), 0755);
    }
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadFile(target), Text("new"));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"out"});
}

}  // namespace

namespace {

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(e.path().lexically_relative(folder));
    std::sort(names.begin(), names.end());
    return names;
}

// An output that waits in another folder for its own to be made is moved in
// at Commit only while nothing is at its name; otherwise it is discarded and
// whatever came to the name stays. Nothing is left in the waiting folder.
TEST(ReplacingOutputElsewhere, MovedInOnlyWhereNothingIs) {
    struct Step {
        const char* what;
        std::function<void(const std::string& sub)> before;  // between Open and Commit
        bool commits;
        std::vector<std::string> after;
    };
    const Step steps[] = {
        {"folder made", [](const std::string& sub) { ::mkdir(sub.c_str(), 0755); }, true, {"sub", "sub/out"}},
        {"folder never made", [](const std::string&) {}, false, {}},
        {"a file came first",
         [](const std::string& sub) {
             ::mkdir(sub.c_str(), 0755);
             WriteFile(sub + "/out", Text("old"));
         },
         false, {"sub", "sub/out"}},
        {"a link came first",
         [](const std::string& sub) {
             ::mkdir(sub.c_str(), 0755);
             ::symlink("elsewhere", (sub + "/out").c_str());
         },
         false, {"sub", "sub/out"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        TempDir dir;
        const std::string sub = dir / "sub";
        platform::ReplacingOutput out;
        ASSERT_TRUE(out.OpenElsewhere(sub + "/out", dir.path()));
        ASSERT_EQ(out.file().Write("new", 3), 3);
        step.before(sub);
        EXPECT_EQ(out.Commit(), step.commits);
        EXPECT_EQ(NamesIn(dir.path()), step.after);
        if (TypeOf(sub + "/out") == S_IFREG) {
            EXPECT_EQ(ReadFile(sub + "/out"), Text(step.commits ? "new" : "old"));
        }
    }
}

// Something at the name already refuses the open; a discarded output leaves nothing.
TEST(ReplacingOutputElsewhere, OpenRefusedWhereSomethingIs) {
    TempDir dir;
    WriteFile(dir / "out", Text("old"));
    platform::ReplacingOutput out;
    EXPECT_FALSE(out.OpenElsewhere(dir / "out", dir.path()));
    EXPECT_EQ(errno, EEXIST);
    ASSERT_TRUE(out.OpenElsewhere(dir / "sub/out", dir.path()));
    out.Discard();
    EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"out"});
    EXPECT_EQ(ReadFile(dir / "out"), Text("old"));
}

}  // namespace

namespace {

// A new file, finished and waiting for its Commit (as an entry restored
// ahead waits for its turn), against what happens to its name and folder
// meanwhile: a file that came to the name is replaced, and an output whose
// folder was moved away is refused or discarded with nothing left in the
// folder's new place.
TEST(ReplacingOutputRules, NewFileWaitingForItsCommit) {
    struct Step {
        const char* what;
        std::function<void(const std::string& dir)> meanwhile;
        bool commit;  // else discarded
        bool committed;
        std::vector<std::string> after;
    };
    const auto moveFolder = [](const std::string& dir) { std::filesystem::rename(dir + "/sub", dir + "/moved"); };
    const Step steps[] = {
        {"name taken meanwhile", [](const std::string& dir) { WriteFile(dir + "/sub/out", Text("old")); }, true, true,
         {"sub", "sub/out"}},
        {"folder moved, then committed", moveFolder, true, false, {"moved"}},
        {"folder moved, then discarded", moveFolder, false, false, {"moved"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        TempDir dir;
        ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
        platform::ReplacingOutput out;
        ASSERT_TRUE(out.Open(dir / "sub/out"));
        ASSERT_EQ(out.file().Write("new", 3), 3);
        ASSERT_TRUE(out.Finish());
        step.meanwhile(dir.path());
        if (step.commit) {
            EXPECT_EQ(out.Commit(), step.committed);
        } else {
            out.Discard();
        }
        EXPECT_EQ(NamesIn(dir.path()), step.after);
        if (step.committed) {
            EXPECT_EQ(ReadFile(dir / "sub/out"), Text("new"));
        }
    }
}

}  // namespace
