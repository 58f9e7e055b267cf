// SPDX-License-Identifier: MIT
// Tests of TPackLz unpacking: compressed entries restored with their dates and
// attributes, plain entries refused entry by entry, and no temporary "PCK"
// file left behind after any Unpack.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "PackTestHelpers.h"
#include "compression/LZRW1.h"
#include "pack/cPackLz.h"
#include "platform/FileTimes.h"

namespace {

using namespace packtest;
using pack::ShortString;
using pack::TCustomPack;
using pack::TPackLz;
using compression::TCompressMode;

// Runs TPackLz over hand-built packs and checks what reaches the output folder, what the error
// handler hears and that the temporary folder ends empty. FastCompressed makes the stored bytes of
// a valid entry by sending data through Tlzrw1 and two files in the test folder, which it removes
// again. The fixture points temporary files at dir/tmp before any unpacking, so leftovers can be
// counted apart from the pack and the output; the last test does the same for Pack.
Bytes FastCompressed(const TempDir& dir, const Bytes& data) {
    WriteAll(dir / "plain.tmp", data);
    compression::Tlzrw1 c;
    c.InputFile = dir / "plain.tmp";
    c.OutputFile = dir / "packed.tmp";
    c.CompressMode = compression::TCompressMode::Fast;
    c.Compress();
    Bytes b = ReadAll(dir / "packed.tmp");
    fs::remove(dir / "plain.tmp");
    fs::remove(dir / "packed.tmp");
    return b;
}

class PackLzUnpack : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "out");
        fs::create_directory(dir / "tmp");
        lz.PackFileName = packPath;
        lz.Directory = dir / "out";
        // The reason is read inside the handler, so errors and reasons stay paired entry by entry.
        lz.OnError = [this](TCustomPack& sender, const ShortString& n) {
            errors.push_back(n);
            reasons.push_back(sender.FailureReason());
        };
    }
    std::size_t TempFilesLeft() { return CountFiles(dir / "tmp"); }

    // Declaration order matters: tmp and packPath are built from dir, and drive from packPath;
    // destruction in reverse ends the redirect before the folder object goes.
    TempDir dir;
    TempFolderScope tmp {dir / "tmp"};
    std::string packPath = dir / "p.pck";
    Drive drive {packPath};
    TPackLz lz;
    std::vector<std::string> errors, reasons;
};

TEST_F(PackLzUnpack, RestoresBytesDateTimeAndReadOnly) {
    // 0x21 is b.bin's 0x20 plus the DOS read-only bit, hence no write permission is expected on
    // a.bin below.
    FixtureEntry a {"a.bin", FastCompressed(dir, Pattern(70000)), 0x21, 0x4A215C10};
    FixtureEntry b {"b.bin", FastCompressed(dir, {}), 0x20};
    WriteAll(packPath, Volumes(EntryStream({a, b}), {300})[0]);  // a.bin spans two volumes
    drive.Insert(Volumes(EntryStream({a, b}), {300})[1]);
    EXPECT_TRUE(lz.Unpack());
    EXPECT_EQ(ReadAll(dir / "out/a.bin"), Pattern(70000));
    EXPECT_TRUE(fs::exists(dir / "out/b.bin"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out/a.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(platform::DosTimeFromUnix(st.st_mtime), a.Time);
    EXPECT_EQ(TempFilesLeft(), 0u);
}

TEST_F(PackLzUnpack, PlainEntriesFailEachAndLeaveNoTemporaryFile) {
    WriteAll(packPath, Volumes(EntryStream({{"a.txt", Pattern(100)}, {"b.txt", Pattern(9)}, {"c.txt", {}}}), {})[0]);
    EXPECT_FALSE(lz.Unpack());
    // One error per entry shows that a refusal does not end the walk; c.txt, without any bytes, is
    // refused too.
    EXPECT_EQ(errors, std::vector<std::string>({dir / "out/a.txt", dir / "out/b.txt", dir / "out/c.txt"}));
    for (const std::string& reason : reasons)  // the compressor's message says why
        EXPECT_TRUE(reason.starts_with("Lzrw1 : ")) << reason;
    EXPECT_EQ(CountFiles(dir / "out"), 0u);
    EXPECT_EQ(TempFilesLeft(), 0u);
}

// Every way an Unpack can end leaves the temporary folder empty.
TEST_F(PackLzUnpack, NoTemporaryFileAfterAnyEnding) {
    // Must compress to more than 20000 bytes: one case cuts it there, and another ends volume 1
    // after 5000 stream bytes, inside the entry.
    Bytes good = FastCompressed(dir, Pattern(40000));
    struct Case { const char* what; std::vector<FixtureEntry> entries; std::vector<std::size_t> cuts; bool cancelInProgress; };
    const std::vector<Case> cases = {
        {"target folder missing", {{"missing\\a.bin", good}}, {}, false},
        {"prompt cancelled inside an entry", {{"a.bin", good}}, {5000}, false},
        {"cancelled in progress", {{"a.bin", good}}, {}, true},
        {"traversal name", {{"..\\a.bin", good}}, {}, false},
        {"cut-short compressed entry", {{"a.bin", Bytes(good.begin(), good.begin() + 20000)}}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Just volume 1 is written and no other is inserted, so the case cut at 5000 meets a
        // prompt that brings no volume 2.
        WriteAll(packPath, Volumes(EntryStream(c.entries), c.cuts)[0]);
        lz.OnProgress = [&](TCustomPack&, const ShortString& n, std::int32_t, bool& cancel) {
            // An event with an empty name belongs to no entry, so the cancel request is made only
            // during one.
            if (!n.empty()) cancel = c.cancelInProgress;
        };
        EXPECT_FALSE(lz.Unpack());
        EXPECT_EQ(TempFilesLeft(), 0u);
        EXPECT_EQ(CountFiles(dir / "out"), 0u);
    }
}

}  // namespace

namespace {

// Packing goes through one temporary file per file, deleted on every path:
// after a Pack with stored, failed and empty files the temporary folder is empty.
TEST(PackLzPack, NoTemporaryFileAfterPacking) {
    TempDir dir;
    fs::create_directory(dir / "tmp");
    TempFolderScope tmp(dir / "tmp");
    WriteAll(dir / "a.bin", Pattern(50000));
    WriteAll(dir / "e.bin", {});
    for (auto mode : {TCompressMode::Fast, TCompressMode::Good, TCompressMode::Auto}) {
        TPackLz lz;
        lz.CompressMode = mode;
        lz.PackFileName = dir / "p.pck";
        // The missing file makes Pack return false in every mode and stands between the others, so
        // a file is also packed after the failure.
        lz.Items = {dir / "a.bin", dir / "missing.bin", dir / "e.bin"};
        EXPECT_FALSE(lz.Pack());
        EXPECT_EQ(CountFiles(dir / "tmp"), 0u);
    }
}

}  // namespace
