// SPDX-License-Identifier: MIT
// Tests of the component's selection callback (OnSelect) in Unpack and Pack,
// which replaces the masks of Items and Excludes when set, and of the reason
// Unpack gives for a pack it cannot open.
#include <gtest/gtest.h>

#include "PackTestHelpers.h"
#include "pack/cPack.h"

namespace {

using namespace packtest;
using pack::TCustomPack;
using pack::TSelectQuery;

TEST(PackSelect, OnSelectDecidesWhichEntriesUnpack) {
    TempDir dir;
    fs::create_directories(dir / "out/cfg");  // the base component makes no folders
    WriteAll(dir / "p.pck", Volumes(EntryStream({{"cfg\\settings.ini", {1}},
                                                 {"cfg\\settings_old.ini", {2}},
                                                 {"a.txt", {3}}}),
                                    {})[0]);
    TCustomPack p;
    p.PackFileName = dir / "p.pck";
    p.Directory = dir / "out";
    p.Items = {"*.*"};  // not looked at once OnSelect is set
    std::vector<std::string> asked;
    p.OnSelect = [&](const TCustomPack&, const TSelectQuery& q) {
        EXPECT_FALSE(q.Packing);
        EXPECT_EQ(q.Stored, q.Name);
        asked.push_back(q.Name);
        return q.Name == "cfg/settings_old.ini";
    };
    EXPECT_TRUE(p.Unpack());
    EXPECT_EQ(asked, (std::vector<std::string>{"cfg/settings.ini", "cfg/settings_old.ini", "a.txt"}));
    EXPECT_EQ(CountFiles(dir / "out"), 1u);
    EXPECT_EQ(ReadAll(dir / "out/cfg/settings_old.ini"), Bytes({2}));
}

TEST(PackSelect, OnSelectDecidesWhichFilesPack) {
    TempDir dir;
    fs::create_directories(dir / "src/sub");
    for (const char* f : {"src/a.txt", "src/b.dat", "src/sub/c.txt"}) WriteAll(dir / f, {7});
    TCustomPack p;
    p.PackFileName = dir / "p.pck";
    p.PathOption = pack::TPathOption::poRelative;
    p.Items = {dir / "src", dir / "src/*.t?t"};
    p.Excludes = {"*.*"};  // not looked at once OnSelect is set
    std::vector<std::string> asked;
    p.OnSelect = [&](const TCustomPack&, const TSelectQuery& q) {
        EXPECT_TRUE(q.Packing);
        asked.push_back(q.Stored + "|" + q.Mask);
        return q.Stored != "b.dat";
    };
    EXPECT_TRUE(p.Pack());
    // The folder walk first (no mask), then the mask's folder listing; a file
    // chosen already is not offered again.
    EXPECT_EQ(asked, (std::vector<std::string>{"a.txt|", "b.dat|", "sub/c.txt|", "b.dat|*.t?t"}));
    EXPECT_EQ(p.FileList, (std::vector<std::string>{dir / "src/a.txt", dir / "src/sub/c.txt"}));
}

TEST(PackSelect, UnpackSaysWhyThePackCannotBeRead) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    WriteAll(dir / "short", {'P', 'C', 'K'});
    WriteAll(dir / "text", Bytes(64, 'x'));
    Bytes second = Volumes(EntryStream({{"a", {1}}}), {})[0];
    second[pack::format::kVolumeNumberOffset] = 2;
    WriteAll(dir / "second", second);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing", "No such file or directory"},
        {"folder", "a folder, not a pack volume"},
        {"short", "too short to be a pack volume"},
        {"text", "not a pack volume (no PCK10 signature)"},
        {"second", "volume 2 where volume 1 was expected"},
    };
    for (const auto& [name, reason] : cases) {
        TCustomPack p;
        p.PackFileName = dir / name;
        p.Directory = dir / "folder";
        int errors = 0;
        p.OnError = [&](TCustomPack&, const pack::ShortString&) { ++errors; };
        EXPECT_FALSE(p.Unpack()) << name;
        EXPECT_EQ(p.FailureReason(), reason) << name;
        EXPECT_EQ(errors, 0) << name;
    }
}

}  // namespace
