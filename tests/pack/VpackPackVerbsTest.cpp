// SPDX-License-Identifier: MIT
// End-to-end tests of the vpack pack verbs: create over several --volume
// folders, list, test and extract back, selection options, failed entries
// named on standard error, and the exit statuses 0, 1 and 2.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <sys/wait.h>

#include "PackTestHelpers.h"
#include "VpackRunner.h"
#include "pack/cPackManifest.h"

namespace {

using namespace packtest;

class VpackPack : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "src/sub");
        WriteAll(dir / "src/a.bin", Pattern(30000));
        WriteAll(dir / "src/sub/b.txt", Bytes(20000, 'b'));
        WriteAll(dir / "src/c.bak", {1});
        for (const char* d : {"d1", "d2", "d3", "d4", "out"}) fs::create_directory(dir / d);
    }
    TempDir dir;
    const std::string volumes = "--volume d1 --volume d2 --volume d3 --volume d4";
};

TEST_F(VpackPack, CreateAcrossVolumesThenListTestAndExtract) {
    Outcome c = Vpack(dir, "create --mode fast --volume-size 9000 --exclude '*.bak' " + volumes + " x.pck src");
    ASSERT_EQ(c.status, 0) << c.err;
    for (const char* d : {"d1", "d2", "d3"}) EXPECT_EQ(fs::file_size(dir / (std::string(d) + "/x.pck")), 9000u) << d;
    Outcome l = Vpack(dir, "list " + volumes + " x.pck");
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_NE(l.out.find("sub/b.txt"), std::string::npos);
    EXPECT_EQ(l.out.find("c.bak"), std::string::npos);
    EXPECT_NE(l.out.find("2 entries"), std::string::npos);
    EXPECT_EQ(Vpack(dir, "test " + volumes + " x.pck").status, 0);
    Outcome x = Vpack(dir, "extract -C out " + volumes + " x.pck");
    EXPECT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(ReadAll(dir / "out/a.bin"), Pattern(30000));
    EXPECT_EQ(ReadAll(dir / "out/sub/b.txt"), Bytes(20000, 'b'));

    Outcome few = Vpack(dir, "extract -C out --volume d1 --volume d2 x.pck");
    EXPECT_EQ(few.status, 1);
    Outcome fewCreate = Vpack(dir, "create --mode fast --volume-size 9000 --volume d1 y.pck src");
    EXPECT_EQ(fewCreate.status, 1);
    EXPECT_FALSE(fs::exists(dir / "d1/y.pck"));  // no unfinished pack is left
    EXPECT_FALSE(fs::exists(dir / "d2/y.pck"));
}

TEST_F(VpackPack, SelectionAndFailedEntries) {
    ASSERT_EQ(Vpack(dir, "create --mode store x.pck src").status, 0);
    EXPECT_EQ(Vpack(dir, "extract --plain -C out --item '*.bin' x.pck").status, 0);
    EXPECT_TRUE(fs::exists(dir / "out/a.bin"));
    EXPECT_FALSE(fs::exists(dir / "out/c.bak"));
    WriteAll(dir / "evil.pck", Volumes(EntryStream({{"..\\up.txt", {1}}, {"ok.txt", {2}}}), {})[0]);
    Outcome e = Vpack(dir, "extract --plain -C out evil.pck");
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.err.find("../up.txt: cannot extract: its name leaves the target folder"), std::string::npos) << e.err;
    EXPECT_FALSE(fs::exists(dir / "up.txt"));
    EXPECT_TRUE(fs::exists(dir / "out/ok.txt"));
    // A store pack is read as one without --plain: told by its manifest, or
    // (without one) by its first entry, with a note.
    Outcome t = Vpack(dir, "test x.pck");
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    ASSERT_EQ(Vpack(dir, "create --mode store --no-checksums n.pck src").status, 0);
    Outcome n = Vpack(dir, "test n.pck");
    EXPECT_EQ(n.status, 0) << n.err;
    EXPECT_NE(n.err.find("plain pack"), std::string::npos) << n.err;
}

// An exclude with a folder leaves out the files of that folder however the
// folder is spelled, when packing and when extracting.
TEST_F(VpackPack, ExcludesNameTheirFolderInAnyForm) {
    WriteAll(dir / "src/sub/c.bin", {3});
    for (const std::string& form : std::vector<std::string>{"src/sub/", "./src/sub/", dir / "src/sub/", "src/x/../sub//"}) {
        SCOPED_TRACE(form);
        Outcome c = Vpack(dir, "create --mode store x.pck src --exclude '" + form + "*.txt'");
        EXPECT_EQ(c.status, 0) << c.err;
        Outcome l = Vpack(dir, "list x.pck");
        EXPECT_EQ(l.out.find("b.txt"), std::string::npos) << l.out;
        EXPECT_NE(l.out.find(" sub/c.bin"), std::string::npos) << l.out;
        EXPECT_NE(l.out.find("c.bak"), std::string::npos) << l.out;
    }
    ASSERT_EQ(Vpack(dir, "create --mode store x.pck src").status, 0);
    const std::string outSub = (fs::path(dir.str()) / "out/sub/").string();
    for (const std::string& form : std::vector<std::string>{"sub/", "./sub/", outSub}) {
        SCOPED_TRACE(form);
        fs::remove_all(dir / "out");
        Outcome e = Vpack(dir, "extract -C out x.pck --exclude '" + form + "*.txt'");
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_FALSE(fs::exists(dir / "out/sub/b.txt"));
        EXPECT_TRUE(fs::exists(dir / "out/sub/c.bin"));
    }
}

// test restores entries ahead on several threads (into its one scratch
// file) and says just what it says with one: the damaged entry among many
// good ones, the count, the status; no scratch file is left.
TEST_F(VpackPack, TestSaysTheSameWithOneAndSeveralThreads) {
    for (int i = 0; i < 12; ++i) WriteAll(dir / ("src/sub/f" + std::to_string(i)), Pattern(3000 + 500 * i, i));
    ASSERT_EQ(Vpack(dir, "create --mode good x.pck src").status, 0);
    fs::create_directory(dir / "tmp");
    TempFolderScope tmp {dir / "tmp"};
    const Outcome oneGood = Vpack(dir, "test -T 1 x.pck"), severalGood = Vpack(dir, "test -T 4 x.pck");
    EXPECT_EQ(oneGood.status, 0) << oneGood.err;
    EXPECT_NE(oneGood.out.find("15 entries OK"), std::string::npos) << oneGood.out;
    Bytes damaged = ReadAll(dir / "x.pck");
    const std::string name = "sub\\f7";
    const auto at = std::search(damaged.begin(), damaged.end(), name.begin(), name.end()) - damaged.begin();
    damaged[static_cast<std::size_t>(at) + name.size() + 40] ^= 0x10;
    WriteAll(dir / "x.pck", damaged);
    const Outcome oneBad = Vpack(dir, "test -T 1 x.pck"), severalBad = Vpack(dir, "test -T 4 x.pck");
    EXPECT_EQ(oneBad.status, 1);
    EXPECT_NE(oneBad.err.find("sub/f7: "), std::string::npos) << oneBad.err;
    for (const auto& [one, several] : {std::pair {oneGood, severalGood}, std::pair {oneBad, severalBad}}) {
        EXPECT_EQ(several.status, one.status);
        EXPECT_EQ(several.out, one.out);
        EXPECT_EQ(several.err, one.err);
    }
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// The stored bytes of the first entry of a one-volume pack: where they start.
std::size_t FirstStoredByte(const Bytes& pack) {
    std::size_t block = pack::format::GetU16(pack.data() + pack::format::kVolumeHeaderSize);
    std::size_t record = pack::format::kVolumeHeaderSize + 2 + block;
    return record + pack::format::kEntryFixedSize + pack[record + pack::format::kEntryNameLengthOffset];
}

TEST_F(VpackPack, ChecksumsCatchDamageAndPermissionsComeBack) {
    WriteAll(dir / "src/run", {'#', '!'});
    fs::permissions(dir / "src/run", fs::perms(0750));
    for (const char* mode : {"store", "good", "fast"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(Vpack(dir, std::string("create --mode ") + mode + " x.pck src").status, 0);
        Outcome l = Vpack(dir, "list x.pck");
        char crc[16];
        std::snprintf(crc, sizeof crc, " %08x ", pack::Crc32(0, Pattern(30000).data(), 30000));
        EXPECT_NE(l.out.find(crc), std::string::npos) << l.out;
        fs::remove_all(dir / "out");
        ASSERT_EQ(Vpack(dir, "extract -C out x.pck").status, 0);
        EXPECT_EQ(fs::status(dir / "out/run").permissions(), fs::perms(0750));

        Bytes damaged = ReadAll(dir / "x.pck");
        damaged[FirstStoredByte(damaged) + 2000] ^= 0x01;  // inside a.bin
        WriteAll(dir / "x.pck", damaged);
        Outcome t = Vpack(dir, "test x.pck");
        EXPECT_EQ(t.status, 1);
        EXPECT_NE(t.err.find("a.bin: "), std::string::npos) << t.err;
        if (std::string(mode) == "store") {
            EXPECT_NE(t.err.find("checksum mismatch"), std::string::npos) << t.err;
        }
        WriteAll(dir / "out/a.bin", {'o', 'l', 'd'});
        EXPECT_EQ(Vpack(dir, "extract -C out x.pck").status, 1);
        // The base component writes its target in place: there the older
        // file may be gone, but no wrong bytes are left.
        if (std::string(mode) != "store" || fs::exists(dir / "out/a.bin")) {
            EXPECT_EQ(ReadAll(dir / "out/a.bin"), Bytes({'o', 'l', 'd'}));
        }
    }
    ASSERT_EQ(Vpack(dir, "create --no-checksums y.pck src").status, 0);
    EXPECT_NE(Vpack(dir, "list y.pck").out.find("       - "), std::string::npos);
}

TEST_F(VpackPack, UsageErrorsExitWithTwo) {
    for (const char* args : {"create x.pck", "create --mode best x.pck src", "extract", "list", "test --item",
                             "extract --bogus x.pck", "create --volume-size -5 x.pck src"})
        EXPECT_EQ(Vpack(dir, args).status, 2) << args;
    EXPECT_EQ(Vpack(dir, "list missing.pck").status, 1);
}

}  // namespace
