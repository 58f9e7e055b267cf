// SPDX-License-Identifier: MIT
// Hostile stored names: names holding a newline, an escape sequence or DEL
// reach listings, progress lines and messages only as escapes, while the files
// themselves keep their real names; long names and paths are never cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

struct Name {
    std::string raw;      // as stored and as written to disk
    std::string printed;  // as vpack shows it
};

const std::vector<Name> kNames = {
    {"two\nlines", "two\\nlines"},
    {"\x1b[2Jcleared\x1b]0;title\x07", "\\x1b[2Jcleared\\x1b]0;title\\x07"},
    {"del\x7f\tend\r", "del\\x7f\\tend\\r"},
    {"plain name.txt", "plain name.txt"},  // an ordinary name prints as it is
};

// `text` holds no control byte other than the newlines that end its lines
// (and, with `progress`, the erase-line sequences of the progress display
// itself and the carriage returns the terminal adds before a newline).
void ExpectNoRawControls(std::string text, const char* what, bool progress = false) {
    if (progress) {
        for (std::size_t at; (at = text.find("\r\x1b[K")) != std::string::npos;) text.erase(at, 4);
        for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_FALSE((byte < 0x20 && c != '\n') || byte == 0x7F)
            << what << " holds raw byte " << int(byte) << ": " << text;
    }
}

// Source files under `dir`/src with the hostile names, and a pack of them.
void MakePack(const TempDir& dir, bool store) {
    fs::create_directory(dir / "src");
    std::vector<std::string> args = {"create", "--path-option", "none"};
    if (store) args.insert(args.end(), {"--mode", "store"});
    args.push_back(dir / "names.pck");
    for (const Name& n : kNames) {
        WriteFile(dir / ("src/" + n.raw), testdata::Structured(3000, 7));
        args.push_back(dir / ("src/" + n.raw));
    }
    const Outcome made = RunVpack(dir, args);
    ASSERT_EQ(made.status, 0) << made.err;
}

TEST(VpackNames, ControlBytesAreEscapedEverywhere) {
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "stored entries" : "compressed entries");
        TempDir dir;
        MakePack(dir, plain);
        const std::vector<std::string> mode = plain ? std::vector<std::string>{"--plain"} : std::vector<std::string>{};
        auto verb = [&](std::vector<std::string> args) {  // extract and test need --plain for stored entries
            args.insert(args.begin() + 1, mode.begin(), mode.end());
            return RunVpack(dir, args);
        };

        // list: one line per entry plus the total, each name in its escaped form.
        const Outcome list = RunVpack(dir, {"list", dir / "names.pck"});
        EXPECT_EQ(list.status, 0) << list.err;
        ExpectNoRawControls(list.out, "list");
        EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), std::ptrdiff_t(kNames.size() + 1));
        for (const Name& n : kNames) EXPECT_NE(list.out.find(" " + n.printed + "\n"), std::string::npos) << n.printed;

        // test: checks every entry and prints nothing raw.
        const Outcome test = verb({"test", dir / "names.pck"});
        EXPECT_EQ(test.status, 0) << test.err;
        ExpectNoRawControls(test.out + test.err, "test");

        // extract: files keep their real names; an entry that cannot be
        // written (a folder is in its way) is named escaped in the message.
        fs::create_directories(dir / ("out/" + kNames[0].raw));
        const Outcome extract = verb({"extract", "-C", dir / "out", dir / "names.pck"});
        EXPECT_EQ(extract.status, 1);
        ExpectNoRawControls(extract.out + extract.err, "extract");
        EXPECT_NE(extract.err.find(kNames[0].printed), std::string::npos) << extract.err;
        for (std::size_t i = 1; i < kNames.size(); ++i)
            EXPECT_EQ(ReadFile(dir / ("out/" + kNames[i].raw)), testdata::Structured(3000, 7)) << kNames[i].printed;
    }
}

TEST(VpackNames, ProgressLineEscapesNames) {
    TempDir dir;
    MakePack(dir, false);
    for (const char* verb : {"test", "extract"}) {
        SCOPED_TRACE(verb);
        std::vector<std::string> args = {verb, dir / "names.pck"};
        if (std::string(verb) == "extract") args.insert(args.begin() + 1, {"-C", dir / "out"});
        // Standard error on a terminal shows the progress line; -v also names
        // every entry (throttling may skip some in the line itself).
        args.insert(args.begin() + 1, "-v");
        const std::string seen = vpacktest::RunVpack(dir, args, {.onTerminal = vpacktest::kStderr}).terminal;
        if (seen.empty()) GTEST_SKIP() << "no terminal for the progress line on this machine";
        ExpectNoRawControls(seen, "progress", true);
        EXPECT_NE(seen.find(kNames[1].printed.substr(0, 12)), std::string::npos) << seen;
    }
}

// ---- long names and paths ---------------------------------------------------------

// A folder path of `depth` bytes or more below `base`, made of 100-byte folders.
std::string DeepFolder(const std::string& base, std::size_t depth) {
    std::string path = base;
    for (char c = 'a'; path.size() < base.size() + depth; ++c) path += "/" + std::string(100, c);
    fs::create_directories(path);
    return path;
}

// Two entries whose stored names (253 bytes) differ only in their last byte
// restore as two files, whatever the length of the target folder's path.
TEST(VpackNames, LongNamesAreNotCutOnExtract) {
    TempDir dir;
    const std::string folders = std::string(100, 'x') + "/" + std::string(100, 'y');
    const std::string sub = folders + "/" + std::string(50, 'z');
    fs::create_directories(dir / ("src/" + folders));
    for (const char last : {'1', '2'}) WriteFile(dir / ("src/" + sub + last), testdata::Structured(500, last));
    ASSERT_EQ((sub + '1').size(), 253u);
    const Outcome made = RunVpack(dir, {"create", dir / "p.pck", dir / "src"});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const std::size_t depth : {0u, 150u, 300u, 600u}) {
        SCOPED_TRACE("target folder " + std::to_string(depth) + " bytes deeper");
        const std::string target = depth == 0 ? dir / "out" : DeepFolder(dir / "out", depth);
        const Outcome o = RunVpack(dir, {"extract", "-C", target, dir / "p.pck"});
        EXPECT_EQ(o.status, 0) << o.err;
        for (const char last : {'1', '2'})
            EXPECT_EQ(ReadFile(target + "/" + sub + last), testdata::Structured(500, last)) << last;
        fs::remove_all(dir / "out");
    }
}

// A stored name longer than the 255 bytes a record holds fails its file by
// name (exit 1) instead of being cut; the other files are stored.
TEST(VpackNames, NamesTooLongToStoreFailTheirFiles) {
    TempDir dir;
    const std::string deep = DeepFolder(dir / "deep", 260);
    for (const char* name : {"one", "two"}) WriteFile(deep + "/" + name, testdata::Structured(300, 1));
    WriteFile(dir / "short", testdata::Structured(300, 2));
    const Outcome o = RunVpack(dir, {"create", "--path-option", "full", dir / "p.pck", deep + "/one",
                                     deep + "/two", dir / "short"});
    EXPECT_EQ(o.status, 1);
    for (const char* name : {"one", "two"})
        EXPECT_NE(o.err.find(deep + "/" + name + ": cannot pack: its name in the pack would be longer than 255 bytes"),
                  std::string::npos) << o.err;
    const Outcome list = RunVpack(dir, {"list", dir / "p.pck"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find(" 1 entry\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find((dir / "short").substr(1) + "\n"), std::string::npos) << list.out;
}

// A backslash in a name on disk would come back as a folder separator: such a
// file (or one in such a folder, when the folder is part of the stored name)
// fails by name and exit 1; the other files are packed, and extract writes
// them alone, inside its folder.
TEST(VpackNames, BackslashesInNamesFailTheirFiles) {
    TempDir dir;
    fs::create_directories(dir / "s/we\\ird");
    fs::create_directories(dir / "s/ok");
    WriteFile(dir / "s/a\\..\\..\\evil1.txt", testdata::Text("evil"));
    WriteFile(dir / "s/we\\ird/f.txt", testdata::Text("inside"));
    WriteFile(dir / "s/ok/good.txt", testdata::Text("good"));
    const Outcome o = RunVpack(dir, {"create", dir / "p.pck", dir / "s"});
    EXPECT_EQ(o.status, 1);
    for (const char* name : {"s/a\\..\\..\\evil1.txt", "s/we\\ird/f.txt"})
        EXPECT_NE(o.err.find(dir / name + ": cannot pack: its name holds a backslash, which packs read as a folder "
                                          "separator"),
                  std::string::npos) << o.err;
    fs::create_directory(dir / "x");
    // The pack records the files that failed, so it says they are missing.
    const Outcome x = RunVpack(dir, {"extract", "-C", dir / "x", dir / "p.pck"});
    EXPECT_EQ(x.status, 1) << x.err;
    EXPECT_NE(x.err.find("2 of the files it records are missing from the pack"), std::string::npos) << x.err;
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file() && e.path().filename() != "p.pck" && !e.path().string().starts_with(dir / "s/"))
            found.push_back(e.path().string());
    EXPECT_EQ(found, std::vector<std::string>{dir / "x/ok/good.txt"});
    // With only the file's name stored, a backslash in a folder above is no matter.
    const Outcome none = RunVpack(dir, {"create", "--path-option", "none", dir / "q.pck", dir / "s/we\\ird/f.txt"});
    EXPECT_EQ(none.status, 0) << none.err;
}

}  // namespace
