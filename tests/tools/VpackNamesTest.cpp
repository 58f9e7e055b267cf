// Hostile stored names on the terminal: names holding a newline, an escape
// sequence or DEL reach listings, progress lines and messages only as escapes,
// while the files themselves keep their real names.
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

}  // namespace
