// SPDX-License-Identifier: MIT
// Tests of entry names and selection: JoinPath, the 8.12 masks of MatchMask,
// and IsSelected with Items and Excludes.
#include <gtest/gtest.h>

#include <filesystem>

#include "pack/cPack.h"
#include "pack/cPackNames.h"

namespace {

using pack::TCustomPack;

// A slash is added only where the folder lacks one, and one leading slash of the name is dropped,
// so "//a.txt" keeps its second. With an empty folder, "/a.txt" becomes the relative "a.txt".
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
    // The folder keeps its case and closing slash; name and extension are upper-cased and padded
    // with blanks to 8 and 12 characters. A star turns the rest of its own field into '?' and
    // drops what follows it there, so "lon*name" gives LON and five '?'.
    auto p = TCustomPack::SplitMask("dir/sub/readme.*");
    EXPECT_EQ(p.Folder, "dir/sub/");
    EXPECT_EQ(p.Name8, "README  ");
    EXPECT_EQ(p.Ext12, std::string(12, '?'));
    p = TCustomPack::SplitMask("lon*name.tx");
    EXPECT_EQ(p.Name8, "LON?????");
    EXPECT_EQ(p.Ext12, "TX          ");
    EXPECT_EQ(TCustomPack::SplitMask(std::string(100, 'f') + "/x").Folder.size(), 80u);
}

// The outcomes follow from the padded fields. '?' also matches a blank, so "*.*" takes "makefile"
// and "read?" takes "read", while the sixth letter of "reader" meets a blank and fails. "*" has a
// blank extension and misses "a.txt". Names are cut to eight letters, and case counts in the
// folder only.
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

// Folders are compared as paths: every spelling of one folder is the same
// folder, and folders are compared whole, however long.
TEST(PackMask, MatchPathMaskComparesNormalFolders) {
    // Relative and absolute spellings can agree only if the relative side is resolved against the
    // working directory, hence the rows built with it.
    const std::string cwd = std::filesystem::current_path().string();
    // These folders differ only past byte 80, so a comparison cut there would take /x and /y for
    // the same folder.
    const std::string deep = "/" + std::string(120, 'd');
    struct Case { std::string mask, path; bool match; };
    const std::vector<Case> cases = {
        {"src/x/*.key", "src/x/a.key", true},
        {"./src/x/*.key", "src/x/a.key", true},
        {"src/x/*.key", "./src/x/a.key", true},
        {cwd + "/src/x/*.key", "src/x/a.key", true},
        {"src/x/*.key", cwd + "/src/x/a.key", true},
        {"src//x/./*.key", "src/y/../x/a.KEY", true},
        {"src/x/*.key", "src/y/a.key", false},
        {"src/x/*.key", "src/x/sub/a.key", false},
        {"src/x/*.key", "src/x/a.txt", false},
        {"src/*.key", "a.key", false},
        {deep + "/x/*.key", deep + "/y/a.key", false},  // past the 80 bytes of a mask's folder
        {deep + "/x/*.key", deep + "/x/a.key", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCustomPack::MatchPathMask(c.mask, c.path), c.match) << c.mask << " vs " << c.path;
}

// A stored name that is valid UTF-8 goes to disk as it is; any other is read
// as Windows-1252.
TEST(PackMask, StoredNamesOnDiskAreUtf8) {
    struct Case { const char* what; std::string stored, disk; };
    // In the malformed rows each high byte is converted by itself: in the one cut short, 'a' stays
    // and the two bytes after it become two characters.
    const std::vector<Case> cases = {
        {"ASCII", "sub/plain.txt", "sub/plain.txt"},
        {"valid UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"Latin-1 range", "caf\xe9 na\xefve \xff", "caf\xc3\xa9 na\xc3\xafve \xc3\xbf"},
        {"0x80..0x9F", "\x80\x85\x99\x9f", "\xe2\x82\xac\xe2\x80\xa6\xe2\x84\xa2\xc5\xb8"},
        {"undefined bytes", "\x81\x8d\x8f\x90\x9d", "\xc2\x81\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
        {"overlong form", "\xc0\xaf", "\xc3\x80\xc2\xaf"},
        {"surrogate", "\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},
        {"sequence cut short", "a\xe2\x82", "a\xc3\xa2\xe2\x80\x9a"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xe2\x82\xac\xe2\x82\xac"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pack::DiskName(c.stored), c.disk) << c.what;
        EXPECT_TRUE(pack::IsValidUtf8(pack::DiskName(c.stored))) << c.what;
    }
}

// A component whose current entry can be set, to drive IsSelected.
class Selector : public TCustomPack {
public:
    // Entry() is const to callers, so the cast lets a test plant a name without opening a pack.
    // Both lists are copied in on each call, so values written straight to Items or Excludes are
    // overwritten here.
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
    // Excludes are tried against the entry under Directory: "bin/a.exe" stands for
    // /target/bin/a.exe, so the relative and the absolute exclude both hit it.
    const std::vector<Case> cases = {
        {{}, {}, "a.txt", true},
        {{"*.exe"}, {}, "a.txt", false},
        {{"*.exe", "*.txt"}, {}, "a.txt", true},
        {{}, {"*.txt"}, "a.txt", false},            // an exclude removes also with Items empty
        {{"*.*"}, {"*.txt"}, "a.txt", false},       // and a matching exclude never selects
        {{"*.*"}, {"*.txt"}, "a.exe", true},
        {{"bin/*.*"}, {}, "bin/a.exe", true},
        {{"bin/*.*"}, {}, "a.exe", false},
        {{}, {"./bin/*.exe"}, "bin/a.exe", false},  // excludes are compared as paths
        {{}, {"/target/bin/*.exe"}, "bin/a.exe", false},
        {{}, {"/target/bin/*.exe"}, "lib/a.exe", true},
        {{}, {"bin/../lib/*.exe"}, "lib/a.exe", false},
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
    // Directory alone fills the 80 bytes kept of a mask's folder, so "any/folder/" falls past the
    // compared part and "*.txt" matches inside it. The extension is still compared, which keeps
    // the .doc entry out.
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
    // Added after the assignment, so it would show up in the component if Items shared storage
    // with the caller's list.
    mine.push_back("*.exe");
    EXPECT_EQ(p.Items.size(), 1u);
}

}  // namespace
