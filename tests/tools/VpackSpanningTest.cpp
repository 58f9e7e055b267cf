// SPDX-License-Identifier: MIT
// A create across volumes that stops before its pack is complete leaves every
// name as it was: no terminal to ask, too few --volume folders, a full disk,
// Cancel at the next-disk prompt. The one exception: a volume that is
// complete when the prompt is answered OK is final on its disk. Every case
// checks the exit status, each old pack byte for byte and that no temporary
// is left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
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
using testdata::WriteFile;
using vpacktest::Expand;
using vpacktest::Leftovers;
using vpacktest::Outcome;
using vpacktest::RunVpack;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kPrompt = "Please, insert next disk";

// Runs vpack with standard input and error on a pseudo-terminal; each time
// the next-disk prompt shows, `answer` gets its count (1 for the first) and
// returns what is typed. Returns the exit status (-1 when no terminal could
// be had) and what the terminal showed in `shown`.
int RunAnswering(const TempDir& dir, const std::vector<std::string>& args,
                 const std::function<std::string(int)>& answer, std::string& shown) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return -1;
    const vpacktest::VpackCommand command(args);
    const vpacktest::Environment env(dir / "tmp");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, slave, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, master);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, command.path(), &actions, nullptr, command.argv(), env.envp()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    int prompts = 0;
    char buf[4096];
    while (started) {
        pollfd p {master, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) break;
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        shown.append(buf, static_cast<std::size_t>(n));
        for (std::size_t at = 0, seen = 0; (at = shown.find(kPrompt, at)) != std::string::npos; ++at)
            if (++seen > static_cast<std::size_t>(prompts)) {
                const std::string typed = answer(++prompts);
                if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
            }
    }
    ::close(master);
    return started ? vpacktest::WaitForExit(pid) : -1;
}

// Volume `number` of a pack: its header says so.
bool IsVolume(const Bytes& file, int number) {
    return file.size() > 20 && std::string(file.begin(), file.begin() + 5) == "PCK10" && file[16] == number;
}

class VpackSpanning : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "tmp");
        fs::create_directory(dir / "many");
        for (int i = 0; i < 3; ++i) WriteFile(dir / "many" + "/r" + std::to_string(i), testdata::Random(700000, 40 + i));
        WriteFile(dir / "small", testdata::Text("hi\n"));
    }
    // An old pack of one small file at `path`, and its bytes.
    Bytes OldPackAt(const std::string& path) {
        EXPECT_EQ(RunVpack(dir, {"create", "-q", path, dir / "small"}).status, 0);
        return ReadFile(path);
    }
    void ExpectNothingLeft() {
        EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    }
    TempDir dir;
};

// Runs that cannot go on: every old pack stays, in the pack's place and in
// each --volume folder, and the message names what the user gave.
TEST_F(VpackSpanning, ACreateThatCannotGoOnLeavesEveryName) {
    struct Case {
        const char* what;
        std::vector<std::string> args;    // "@" stands for the test's folder
        std::vector<std::string> olds;    // old packs that must stay
        std::string message;              // "@" as above
        const char* disk = nullptr;       // a small tmpfs of this size mounted at @/disk
    };
    const std::vector<Case> cases = {
        {"no terminal to ask", {"create", "-q", "--mode", "store", "--volume-size", "1M", "@/p.pck", "@/many"},
         {"p.pck"}, "@/p.pck: cancelled; the pack was not finished"},
        {"too few --volume folders",
         {"create", "-q", "--mode", "store", "--volume-size", "1M", "--volume", "@/v1", "--volume", "@/v2", "p.pck",
          "@/many"},
         {"v1/p.pck", "v2/p.pck"}, "volume 3 needed, but only 2 --volume folders given"},
        {"one folder given twice",
         {"create", "-q", "--mode", "store", "--volume-size", "1M", "--volume", "@/v1", "--volume", "@/v1/.", "p.pck",
          "@/many"},
         {"v1/p.pck"}, "@/v1/. is the folder of volume 1; volume 2 needs a folder of its own"},
        {"a full disk and nobody to answer", {"create", "-q", "--mode", "store", "@/disk/p.pck", "@/many"},
         {"disk/p.pck"}, "@/disk/p.pck: cancelled; the pack was not finished", "2m"},
        {"a volume too small, named as the user gave it",
         {"create", "-q", "--mode", "store", "--volume-size", "60", "--volume", "@/v1", "--volume", "@/v2", "p.pck",
          "@/small"},
         {"v1/p.pck"}, "Volume too small for the next entry record of @/v1/p.pck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<vpacktest::SmallDisk> disk;
        if (c.disk) {
            disk.emplace(dir / "disk", c.disk);
            if (!disk->Mounted()) {
                ADD_FAILURE() << "cannot mount a tmpfs here";
                continue;
            }
        }
        std::vector<Bytes> olds;
        for (const std::string& old : c.olds) {
            fs::create_directories(fs::path(dir / old).parent_path());
            olds.push_back(OldPackAt(dir / old));
        }
        const Outcome o = RunVpack(dir, Expand(c.args, dir.path()), {.tmpdir = dir / "tmp"});
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_NE(o.err.find(Expand({c.message}, dir.path())[0]), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("vpack-drive-"), std::string::npos) << o.err;
        for (std::size_t i = 0; i < olds.size(); ++i) EXPECT_EQ(ReadFile(dir / c.olds[i]), olds[i]) << c.olds[i];
        ExpectNothingLeft();
        for (const std::string& old : c.olds) fs::remove(dir / old);
    }
}

// Answers at the next-disk prompt on the terminal. The disk is a link that
// the test points at the next folder ("swapping" it) before it answers OK
// to the prompt that follows a refused disk.
TEST_F(VpackSpanning, AnswersAtThePromptDecideWhatStays) {
    struct Case {
        const char* what;
        std::vector<std::string> answers;  // typed at each prompt in turn
        int status;
        bool volume1Final;  // volume 1 took the name on disk 1
        bool complete;      // the pack is whole on the two disks
    };
    // Volume 1 is complete at the first prompt. OK gives it its name on disk
    // 1; the same disk is then refused (it holds volume 1), and the second
    // prompt comes once the test has swapped in disk 2.
    const std::vector<Case> cases = {
        {"Cancel at the first prompt", {"c\n"}, 1, false, false},
        {"OK, then Cancel", {"\n", "c\n"}, 1, true, false},
        {"OK, then OK on the next disk", {"\n", "\n"}, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(dir / "disk1");
        fs::create_directories(dir / "disk2");
        const Bytes old1 = OldPackAt(dir / "disk1/p.pck"), old2 = OldPackAt(dir / "disk2/p.pck");
        fs::create_directory_symlink("disk1", dir / "drive");
        std::string shown;
        const int status = RunAnswering(
            dir, {"create", "-q", "--mode", "store", "--volume-size", "1600K", dir / "drive/p.pck", dir / "many"},
            [&](int prompt) {
                if (prompt == 2) {
                    fs::remove(dir / "drive");
                    fs::create_directory_symlink("disk2", dir / "drive");
                }
                return prompt <= static_cast<int>(c.answers.size()) ? c.answers[prompt - 1] : std::string("c\n");
            },
            shown);
        if (status == -1 && shown.empty()) GTEST_SKIP() << "no pseudo-terminal on this machine";
        EXPECT_EQ(status, c.status) << shown;
        const Bytes now1 = ReadFile(dir / "disk1/p.pck"), now2 = ReadFile(dir / "disk2/p.pck");
        if (c.volume1Final)
            EXPECT_TRUE(IsVolume(now1, 1));
        else
            EXPECT_EQ(now1, old1);
        if (c.complete) {
            EXPECT_TRUE(IsVolume(now2, 2));
            const Outcome t = RunVpack(dir, {"test", "--volume", dir / "disk1", "--volume", dir / "disk2", "p.pck"});
            EXPECT_EQ(t.status, 0) << t.err;
            EXPECT_NE(t.out.find("3 entries OK"), std::string::npos) << t.out;
        } else {
            EXPECT_EQ(now2, old2);
        }
        ExpectNothingLeft();
        fs::remove_all(dir / "disk1");
        fs::remove_all(dir / "disk2");
        fs::remove(dir / "drive");
    }
}

}  // namespace
