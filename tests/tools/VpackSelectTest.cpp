// SPDX-License-Identifier: MIT
// vpack's selection of entries and files as tar and shell users expect it
// (exact names, fnmatch masks, folders, member names after the pack, the 8.3
// masks on request), selections that leave nothing, and what list, test and
// extract say about the pack and its entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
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
using vpacktest::RunVpack;

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Names = std::set<std::string>;

// Every file below `dir`, by its path relative to `dir`.
Names FilesBelow(const std::string& dir) {
    Names names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) names.insert(fs::relative(it->path(), dir).string());
    return names;
}

// The stored names of a listing: the last field of every line but the total.
Names Listed(const std::string& listing) {
    Names names;
    std::size_t start = 0;
    for (std::size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = listing.substr(start, end - start);
        if (line.find(" entr") != std::string::npos && line.find(':') == std::string::npos) continue;  // the total
        names.insert(line.substr(line.rfind(' ') + 1));
    }
    return names;
}

Names Without(Names all, const Names& gone) {
    for (const auto& n : gone) all.erase(n);
    return all;
}

// root/ holds the files of the reports: near-identical names that the 8.3
// masks confuse, names with several dots or a leading dot, two folders with
// a file of the same name.
class VpackSelect : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"root/cfg", "root/m/sub", "root/keep", "root/skip"}) fs::create_directories(dir / d);
        for (const char* f : kFiles) WriteFile(dir / (std::string("root/") + f), testdata::Structured(300, 1));
    }
    static constexpr const char* kFiles[] = {"cfg/settings.ini", "cfg/settings_new.ini", "cfg/settings_old.ini",
                                             "m/a.txt",          "m/b.tar.gz",           "m/.bashrc",
                                             "m/sub/x.md",       "keep/x.md",            "skip/x.md"};
    Names All() const { return Names(std::begin(kFiles), std::end(kFiles)); }
    TempDir dir;
};

TEST_F(VpackSelect, ExtractListAndTestSelectAsTarDoes) {
    ASSERT_EQ(RunVpack(dir, {"create", dir / "p.pck", dir / "root"}).status, 0);
    // The target folder is longer than the 80 characters the 8.3 masks keep
    // of a folder: "keep/x.md" must not select "skip/x.md" through it.
    const std::string target = dir / std::string(90, 't');
    struct Case {
        std::vector<std::string> selection;  // after the pack: options and member names
        Names selected;
    };
    const std::vector<Case> cases = {
        {{"--item", "settings_old.ini"}, {"cfg/settings_old.ini"}},
        {{"--exclude", "settings_new.ini"}, Without(All(), {"cfg/settings_new.ini"})},
        {{"--item", "keep/x.md"}, {"keep/x.md"}},
        {{"--item", "x.md"}, {"keep/x.md", "skip/x.md", "m/sub/x.md"}},
        {{"cfg/settings.ini", "m/*.gz"}, {"cfg/settings.ini", "m/b.tar.gz"}},  // member names, as in tar
        {{"--item", "m/*"}, {"m/a.txt", "m/b.tar.gz", "m/.bashrc", "m/sub/x.md"}},  // * takes dots; a folder all in it
        {{"--item", "m/*", "--exclude", "sub"}, {"m/a.txt", "m/b.tar.gz", "m/.bashrc"}},
        {{"--item", "cfg"}, {"cfg/settings.ini", "cfg/settings_new.ini", "cfg/settings_old.ini"}},
        {{"--item", "./cfg//settings_[no]*"}, {"cfg/settings_new.ini", "cfg/settings_old.ini"}},
        {{"--item", "*.md", "--exclude", "s?i?/*"}, {"m/sub/x.md", "keep/x.md"}},
        {{"--item", "SETTINGS.INI"}, {}},  // letters as they are
        // The component's own masks on request: the first 8 characters count.
        {{"--item", "cfg/settings_old.ini"}, {"cfg/settings_old.ini"}},
        {{"--dos-masks", "--item", "cfg/settings_old.ini"},
         {"cfg/settings.ini", "cfg/settings_new.ini", "cfg/settings_old.ini"}},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& s : c.selection) trace += s + " ";
        SCOPED_TRACE(trace);
        std::vector<std::string> args = {"extract", "-C", target, dir / "p.pck"};
        args.insert(args.end(), c.selection.begin(), c.selection.end());
        fs::remove_all(target);
        const Outcome x = RunVpack(dir, args);
        EXPECT_EQ(x.status, c.selected.empty() ? 1 : 0) << x.err;
        EXPECT_EQ(FilesBelow(target), c.selected);
        args[0] = "list";
        args.erase(args.begin() + 1, args.begin() + 3);
        const Outcome l = RunVpack(dir, args);
        EXPECT_EQ(Listed(l.out), c.selected) << l.out;
        args[0] = "test";
        const Outcome t = RunVpack(dir, args);
        EXPECT_EQ(t.status, x.status) << t.err;
    }
}

TEST_F(VpackSelect, CreateMasksAndExcludes) {
    struct Case {
        std::vector<std::string> args;  // "@" stands for the test's folder
        Names stored;
    };
    const std::vector<Case> cases = {
        {{"@/root/m/*"}, {"a.txt", "b.tar.gz", ".bashrc"}},  // a mask takes the folder's files, not its subfolders
        {{"@/root/m/*.t*"}, {"a.txt", "b.tar.gz"}},
        {{"@/root/m", "--exclude", "sub/*"}, {"a.txt", "b.tar.gz", ".bashrc"}},  // the stored name
        {{"@/root/cfg", "--exclude", "settings_new.ini"}, {"settings.ini", "settings_old.ini"}},
        {{"@/root", "--exclude", "@/root/m"}, Without(All(), {"m/a.txt", "m/b.tar.gz", "m/.bashrc", "m/sub/x.md"})},
        {{"@/root", "--exclude", "*/x.md"}, Without(All(), {"keep/x.md", "skip/x.md"})},
        {{"@/root/cfg", "--dos-masks", "--exclude", "settings_new.ini"}, {}},  // the 8.3 masks: every one left out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 2 ? c.args[2] : ""));
        std::vector<std::string> args = {"create", "--mode", "store", dir / "p.pck"};
        for (const auto& a : Expand(c.args, dir.path())) args.push_back(a);
        fs::remove(dir / "p.pck");
        const Outcome o = RunVpack(dir, args);
        EXPECT_EQ(o.status, c.stored.empty() ? 1 : 0) << o.err;
        if (c.stored.empty()) continue;
        EXPECT_EQ(Listed(RunVpack(dir, {"list", dir / "p.pck"}).out), c.stored);
    }
}

// A selection that leaves nothing fails, says why and leaves the old pack as
// it was; an --item that matches nothing is named after the rest is done,
// with one thread as with several.
TEST_F(VpackSelect, SelectionsThatLeaveNothing) {
    ASSERT_EQ(RunVpack(dir, {"create", dir / "keep.pck", dir / "root/keep"}).status, 0);
    const auto old = ReadFile(dir / "keep.pck");
    struct Case {
        std::vector<std::string> operands;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {{"@/root/cfg", "--exclude", "settings*"}, "nothing to pack: every file was excluded"},
        {{"@/root/cfg/*.zzz"}, "nothing to pack: no file matched"},
        {{"@/root/m/sub/../../empty/*"}, "nothing to pack: no file matched"},
    };
    fs::create_directory(dir / "root/empty");
    const auto before = dir.Entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        for (const char* pack : {"keep.pck", "new.pck"}) {
            std::vector<std::string> args = {"create", dir / pack};
            for (const auto& a : Expand(c.operands, dir.path())) args.push_back(a);
            const Outcome o = RunVpack(dir, args);
            EXPECT_EQ(o.status, 1);
            EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
            EXPECT_EQ(ReadFile(dir / "keep.pck"), old);
            EXPECT_EQ(dir.Entries(), before);  // no new.pck, no temporary
        }
    }

    ASSERT_EQ(RunVpack(dir, {"create", dir / "p.pck", dir / "root"}).status, 0);
    for (const char* threads : {"1", "0"}) {
        SCOPED_TRACE(threads);
        fs::remove_all(dir / "out");
        const Outcome x = RunVpack(dir, {"extract", "-T", threads, "-C", dir / "out", dir / "p.pck", "--item",
                                         "zzz*", "cfg/settings.ini", "nothing/"});
        EXPECT_EQ(x.status, 1);
        EXPECT_EQ(x.err, "vpack: zzz*: no entry matches\nvpack: nothing/: no entry matches\n");
        EXPECT_EQ(FilesBelow(dir / "out"), Names({"cfg/settings.ini"}));
        const Outcome t = RunVpack(dir, {"test", "-T", threads, dir / "p.pck", "zzz*"});
        EXPECT_EQ(t.status, 1);
        EXPECT_EQ(t.err, "vpack: zzz*: no entry matches\n");
        EXPECT_EQ(t.out, "");
    }
    const Outcome l = RunVpack(dir, {"list", dir / "p.pck", "zzz*", "m/a.txt"});
    EXPECT_EQ(l.status, 1);
    EXPECT_EQ(Listed(l.out), Names({"m/a.txt"}));
    EXPECT_NE(l.out.find(" 1 entry\n"), std::string::npos) << l.out;
    EXPECT_EQ(l.err, "vpack: zzz*: no entry matches\n");
}

// list reads a stored pack as stored, even an entry that begins like a
// compressed file; counts are in the right number; a pack that cannot be
// read says why, with no total.
TEST_F(VpackSelect, ListTestAndExtractSayWhatIsThere) {
    const std::string magic = "WRZL\x05\x00\x00\x00hello world, not really compressed"s;
    fs::create_directory(dir / "s");
    WriteFile(dir / "s/magic.dat", std::vector<std::uint8_t>(magic.begin(), magic.end()));
    ASSERT_EQ(RunVpack(dir, {"create", "--mode", "store", dir / "p.pck", dir / "s"}).status, 0);
    const Outcome l = RunVpack(dir, {"list", dir / "p.pck"});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(l.out.substr(0, 33), "          42           42 stored ") << l.out;
    EXPECT_NE(l.out.find(" 1 entry\n"), std::string::npos) << l.out;
    const Outcome t = RunVpack(dir, {"test", dir / "p.pck"});
    EXPECT_EQ(t.out, "1 entry OK\n");

    WriteFile(dir / "nopack", {'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', ' ', 'o', 'f', ' ',
                               't', 'e', 'x', 't', ' ', 'a', 'n', 'd', ' ', 'm', 'o', 'r', 'e', '.'});
    fs::create_directory(dir / "folder");
    struct Case {
        const char* pack;
        const char* reason;
    };
    for (const Case c : {Case {"missing.pck", "No such file or directory"},
                         Case {"nopack", "not a pack volume (no PCK10 signature)"},
                         Case {"folder", "a folder, not a pack volume"}}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string> {"list", dir / c.pack}, {"test", dir / c.pack},
              {"extract", "-C", dir / "out", dir / c.pack}}) {
            SCOPED_TRACE(args[0] + " " + c.pack);
            const Outcome o = RunVpack(dir, args);
            EXPECT_EQ(o.status, 1);
            EXPECT_EQ(o.out, "");  // no total
            EXPECT_EQ(o.err, "vpack: " + dir / c.pack + ": " + c.reason + "\n");
        }
    }
}

// -v names the entries extract writes, not those it passes over or fails.
TEST_F(VpackSelect, VerboseExtractNamesWhatItWrites) {
    ASSERT_EQ(RunVpack(dir, {"create", dir / "p.pck", dir / "root"}).status, 0);
    for (const char* threads : {"1", "0"}) {
        SCOPED_TRACE(threads);
        fs::remove_all(dir / "out");
        const Outcome x =
            RunVpack(dir, {"extract", "-v", "-T", threads, "-C", dir / "out", dir / "p.pck", "cfg/*", "m/a.txt"});
        EXPECT_EQ(x.status, 0) << x.err;
        EXPECT_EQ(x.err, "cfg/settings.ini\ncfg/settings_new.ini\ncfg/settings_old.ini\nm/a.txt\n");
    }
    // An entry that cannot be written is named with its failure only.
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out/m/a.txt/in-the-way");
    const Outcome x = RunVpack(dir, {"extract", "-v", "-C", dir / "out", dir / "p.pck", "m/a.txt", "m/.bashrc"});
    EXPECT_EQ(x.status, 1);
    EXPECT_EQ(x.err.find("m/a.txt\n"), std::string::npos) << x.err;
    EXPECT_NE(x.err.find("m/.bashrc\n"), std::string::npos) << x.err;
    EXPECT_NE(x.err.find("vpack: m/a.txt: cannot extract"), std::string::npos) << x.err;
}

// On a terminal, create shows the percent of the input bytes done, MB/s and
// the file: it moves while a long file is packed, and the second file starts
// at the share of the input the first one had (75%, not half of the files).
TEST_F(VpackSelect, CreateProgressCountsInputBytes) {
    fs::create_directory(dir / "in");
    WriteFile(dir / "in/a", testdata::Structured(12 << 20, 3));
    WriteFile(dir / "in/b", testdata::Structured(4 << 20, 4));
    vpacktest::RunSetup setup;
    setup.onTerminal = vpacktest::kStderr;
    const Outcome o = RunVpack(dir, {"create", "-T", "1", dir / "p.pck", dir / "in"}, setup);
    EXPECT_EQ(o.status, 0) << o.terminal;
    int highestOfA = -1, lowestOfB = 101;
    const std::string erase = "\r\033[K";
    for (std::size_t at = o.terminal.find(erase); at != std::string::npos; at = o.terminal.find(erase, at + 1)) {
        const std::size_t start = at + erase.size(), end = o.terminal.find_first_of("\r\n", start);
        const std::string line = o.terminal.substr(start, end == std::string::npos ? end : end - start);
        if (line.find("% ") == std::string::npos) continue;
        EXPECT_NE(line.find(" MB/s "), std::string::npos) << line;
        const int percent = std::stoi(line);
        if (line.ends_with("/in/a")) highestOfA = std::max(highestOfA, percent);
        if (line.ends_with("/in/b")) lowestOfB = std::min(lowestOfB, percent);
    }
    EXPECT_GT(highestOfA, 0) << o.terminal;
    EXPECT_LE(highestOfA, 75) << o.terminal;
    EXPECT_GE(lowestOfB, 75) << o.terminal;
}

}  // namespace
