// Tests of entry names and selection: JoinPath, the 8.12 masks of MatchMask,
// and IsSelected with Items and Excludes.
#include <gtest/gtest.h>

#include "pack/cPack.h"

namespace {

using pack::TCustomPack;

TEST(PackMask, JoinPath) {
    struct Case { const char* folder; const char* name; const char* joined; };
    const Case cases[] = {
        {"/d", "a.txt", "/d/a.txt"},   {"/d/", "a.txt", "/d/a.txt"}, {"/d", "/a.txt", "/d/a.txt"},
        {"/d", "//a.txt", "/d//a.txt"}, {"", "a.txt", "a.txt"},      {"", "/a.txt", "a.txt"},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCustomPack::JoinPath(c.folder, c.name).str(), c.joined) << c.folder << " + " << c.name;
    // Paths are not limited to the 255 bytes of a stored name: nothing is cut.
    EXPECT_EQ(TCustomPack::JoinPath(std::string(250, 'd'), "abcdefghij").str(), std::string(250, 'd') + "/abcdefghij");
}

TEST(PackMask, SplitMaskPadsCutsAndWidensStars) {
    auto p = TCustomPack::SplitMask("dir/sub/readme.*");
    EXPECT_EQ(p.Folder, "dir/sub/");
    EXPECT_EQ(p.Name8, "README  ");
    EXPECT_EQ(p.Ext12, std::string(12, '?'));
    p = TCustomPack::SplitMask("lon*name.tx");
    EXPECT_EQ(p.Name8, "LON?????");
    EXPECT_EQ(p.Ext12, "TX          ");
    EXPECT_EQ(TCustomPack::SplitMask(std::string(100, 'f') + "/x").Folder.size(), 80u);
}

TEST(PackMask, MatchMaskTable) {
    struct Case { const char* pattern; const char* name; bool match; };
    const Case cases[] = {
        {"*.txt", "readme.TXT", true},     {"*.TXT", "a.txt", true},       {"*.txt", "a.doc", false},
        {"*", "makefile", true},           {"*", "a.txt", false},          {"*.*", "a.txt", true},
        {"*.*", "makefile", true},         {"read?.txt", "read.txt", true}, {"read?.txt", "reads.txt", true},
        {"read?.txt", "reader.txt", false}, {"longname.txt", "longnamewhatever.txt", true},
        {"sub/*.txt", "sub/a.txt", true},  {"Sub/*.txt", "sub/a.txt", false}, {"sub/*.txt", "a.txt", false},
        {"*.txt", "sub/a.txt", false},     {"a.t*", "a.tar", true},        {"a", "a.", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCustomPack::MatchMask(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

// A component whose current entry can be set, to drive IsSelected.
class Selector : public TCustomPack {
public:
    bool Selects(const std::string& name) {
        Items = items;
        Excludes = excludes;
        const_cast<pack::TEntry&>(Entry()).Name = name;
        return IsSelected();
    }
    std::vector<std::string> items, excludes;
};

TEST(PackMask, IsSelectedWithItemsAndExcludes) {
    struct Case { std::vector<std::string> items, excludes; const char* name; bool selected; };
    const std::vector<Case> cases = {
        {{}, {}, "a.txt", true},
        {{"*.exe"}, {}, "a.txt", false},
        {{"*.exe", "*.txt"}, {}, "a.txt", true},
        {{}, {"*.txt"}, "a.txt", false},            // an exclude removes also with Items empty
        {{"*.*"}, {"*.txt"}, "a.txt", false},       // and a matching exclude never selects
        {{"*.*"}, {"*.txt"}, "a.exe", true},
        {{"bin/*.*"}, {}, "bin/a.exe", true},
        {{"bin/*.*"}, {}, "a.exe", false},
    };
    for (const auto& c : cases) {
        Selector s;
        s.Directory = "/target";
        s.items = c.items;
        s.excludes = c.excludes;
        EXPECT_EQ(s.Selects(c.name), c.selected) << c.name;
    }
}

TEST(PackMask, LongDirectoryFillsTheComparedFolder) {
    Selector s;
    s.Directory = std::string(80, 'd');
    s.items = {"*.txt"};
    EXPECT_TRUE(s.Selects("any/folder/a.txt"));
    EXPECT_FALSE(s.Selects("any/folder/a.doc"));
}

TEST(PackMask, ItemsAreCopied) {
    std::vector<std::string> mine = {"*.txt"};
    TCustomPack p;
    p.Items = mine;
    mine.push_back("*.exe");
    EXPECT_EQ(p.Items.size(), 1u);
}

}  // namespace
