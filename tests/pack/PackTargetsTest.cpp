// SPDX-License-Identifier: MIT
// The guard of the target folder: names that climb out (also through folders
// not made yet), links planted before the run, a folder swapped for a link
// between the check of a target and its write, and CreateFolders. Each case
// looks at the whole tree around the target folder, folders included,
// before and after, and runs with one thread and with entries restored ahead.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "PackTestHelpers.h"
#include "pack/cPackLz.h"

namespace {

using namespace packtest;
using pack::ShortString;
using pack::TCustomPack;
using pack::TPackLz;
using pack::TPackTargets;

// A file's bytes in short: their count and a checksum.
std::string Digest(const Bytes& bytes) {
    std::uint32_t sum = 0;
    for (const std::uint8_t b : bytes) sum = sum * 31 + b;
    return std::to_string(bytes.size()) + ":" + std::to_string(sum);
}

// Every name below `root` (links not followed) with what it is: "d" a
// folder, "l>" a link and its text, else the file's Digest.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        if (it->is_symlink())
            tree[rel] = "l>" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[rel] = "d";
        else
            tree[rel] = Digest(ReadAll(it->path().string()));
    }
    return tree;
}

struct Errors {
    std::vector<std::string> names, reasons;
    void Attach(TCustomPack& p, const std::string& out) {
        p.OnError = [this, out](TCustomPack& sender, const ShortString& name) {
            names.push_back(fs::path(name.str()).lexically_relative(out).string());
            reasons.push_back(sender.FailureReason());
        };
    }
};

// Names that leave the target folder, as stored (with '\'): some climb out
// through folders that are not made yet and go down again.
const std::vector<std::string> kClimbing = {
    "..\\up.txt",           "n\\..\\..\\x\\evil3.txt", "new\\deeper\\..\\..\\..\\y\\evil.txt",
    "a\\..\\..\\out2\\e.txt", "\\\\two.txt",           "C:x.txt",
    "sub\\..",              std::string("nul\0x", 5),
};

TEST(PackTargets, NamesThatClimbOutChangeNothingOutsideTheTarget) {
    for (const bool create : {true, false}) {
        SCOPED_TRACE(create ? "CreateFolders" : "folders made by OnOpen");
        TempDir dir;
        fs::create_directories(dir / "out/sub");
        fs::create_directory(dir / "out2");
        std::vector<FixtureEntry> entries;
        for (const std::string& name : kClimbing) entries.push_back({name, Pattern(10)});
        entries.push_back({"good\\g.txt", Pattern(12)});
        WriteAll(dir / "p.pck", Volumes(EntryStream(entries), {})[0]);
        const auto before = Snapshot(dir.str());
        TCustomPack p;
        p.PackFileName = dir / "p.pck";
        p.Directory = dir / "out";
        p.CreateFolders = create;
        if (!create)
            p.OnOpen = [](TCustomPack& sender, ShortString& name) {
                if (sender.TargetPlace(name) == TCustomPack::TFolderPlace::NotMade)
                    fs::create_directories(fs::path(name.str()).parent_path());
            };
        Errors errors;
        errors.Attach(p, dir / "out");
        EXPECT_FALSE(p.Unpack());
        EXPECT_EQ(errors.names.size(), kClimbing.size());
        for (const std::string& reason : errors.reasons) EXPECT_EQ(reason, TPackTargets::kLeavesFolder);
        auto expected = before;
        expected["out/good"] = "d";
        expected["out/good/g.txt"] = Digest(Pattern(12));
        EXPECT_EQ(Snapshot(dir.str()), expected);
    }
}

// A link in a target's folders is followed only while it stays inside
// Directory, written relative or absolute; one planted to lead elsewhere
// is refused, and nothing is written or made through it.
TEST(PackTargets, LinksPlantedBeforeTheRunLeadInsideOrAreRefused) {
    TempDir dir;
    fs::create_directories(dir / "out/real");
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink("real", dir / "out/rel");
    fs::create_directory_symlink(dir / "out/real", dir / "out/abs");
    fs::create_directory_symlink("../elsewhere", dir / "out/up");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out/away");
    fs::create_directory_symlink("real/../..", dir / "out/climb");
    const std::vector<FixtureEntry> entries = {{"rel\\a.txt", Pattern(3)},      {"abs\\b.txt", Pattern(4)},
                                               {"up\\c.txt", Pattern(5)},       {"away\\new\\d.txt", Pattern(6)},
                                               {"climb\\out2\\e.txt", Pattern(7)}};
    WriteAll(dir / "p.pck", Volumes(EntryStream(entries), {})[0]);
    TCustomPack p;
    p.PackFileName = dir / "p.pck";
    p.Directory = dir / "out";
    p.CreateFolders = true;
    Errors errors;
    errors.Attach(p, dir / "out");
    EXPECT_FALSE(p.Unpack());
    EXPECT_EQ(ReadAll(dir / "out/real/a.txt"), Pattern(3));
    EXPECT_EQ(ReadAll(dir / "out/real/b.txt"), Pattern(4));
    EXPECT_EQ(errors.names, (std::vector<std::string> {"up/c.txt", "away/new/d.txt", "climb/out2/e.txt"}));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_FALSE(fs::exists(dir / "out2"));
}

// A TPackLz whose hook between the check of a target and its write runs
// `swap` once.
class SwappingPack : public TPackLz {
public:
    std::function<void()> swap;

protected:
    void TargetChecked(const ShortString&) override {
        if (auto once = std::exchange(swap, nullptr)) once();
    }
};

// The folder of the next target is swapped for a link to elsewhere right
// after the target was checked: nothing reaches elsewhere, and the entries
// of that folder fail through OnError (none is put in place in the folder
// moved away either), with one thread and with entries restored ahead.
TEST(PackTargets, FolderSwappedBetweenTheCheckAndTheWriteTakesNothingOut) {
    TempDir dir;
    for (const char* name : {"d1/a.txt", "d1/b.txt", "d1/c.txt", "d2/f.txt"}) {
        fs::create_directories(fs::path(dir / "src/" + name).parent_path());
        WriteAll(dir / "src/" + name, Pattern(3000, static_cast<std::uint32_t>(name[3])));
    }
    {
        TPackLz lz;
        lz.Threads = 1;
        lz.PathOption = pack::TPathOption::poRelative;
        lz.PackFileName = dir / "p.pck";
        lz.Items = {dir / "src"};
        ASSERT_TRUE(lz.Pack());
    }
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        const std::string out = dir / "out", outside = dir / "outside";
        fs::remove_all(out);
        fs::remove_all(outside);
        fs::create_directories(out + "/d1");
        fs::create_directory(outside);
        SwappingPack lz;
        lz.Threads = threads;
        lz.PackFileName = dir / "p.pck";
        lz.Directory = out;
        lz.CreateFolders = true;
        lz.swap = [&] {
            fs::rename(out + "/d1", out + "/d1.away");
            fs::create_directory_symlink(outside, out + "/d1");
        };
        Errors errors;
        errors.Attach(lz, out);
        EXPECT_FALSE(lz.Unpack());
        EXPECT_EQ(errors.names, (std::vector<std::string> {"d1/a.txt", "d1/b.txt", "d1/c.txt"}));
        ASSERT_FALSE(errors.reasons.empty());
        EXPECT_TRUE(errors.reasons[0] == TPackTargets::kFolderMoved || errors.reasons[0] == TPackTargets::kLeavesFolder)
            << errors.reasons[0];
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_EQ(Snapshot(out), (std::map<std::string, std::string> {{"d1", "l>" + outside},
                                                                        {"d1.away", "d"},
                                                                        {"d2", "d"},
                                                                        {"d2/f.txt", Digest(Pattern(3000, 'f'))}}));
    }
}

// CreateFolders makes the folders entries name, Directory included; without
// it an entry whose folder is missing fails and nothing is made.
TEST(PackTargets, CreateFoldersMakesWhatEntriesNeedInsideDirectory) {
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create);
        TempDir dir;
        WriteAll(dir / "p.pck", Volumes(EntryStream({{"a\\b\\c.txt", Pattern(5)}, {"top.txt", Pattern(6)}}), {})[0]);
        TCustomPack p;
        p.PackFileName = dir / "p.pck";
        p.Directory = dir / "new/out";
        p.CreateFolders = create;
        Errors errors;
        errors.Attach(p, dir / "new/out");
        EXPECT_EQ(p.Unpack(), create);
        if (create) {
            EXPECT_EQ(ReadAll(dir / "new/out/a/b/c.txt"), Pattern(5));
            EXPECT_EQ(ReadAll(dir / "new/out/top.txt"), Pattern(6));
        } else {
            EXPECT_EQ(errors.reasons, (std::vector<std::string> {"No such file or directory", "No such file or directory"}));
            EXPECT_FALSE(fs::exists(dir / "new"));
        }
    }
}

}  // namespace
