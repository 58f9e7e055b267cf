// SPDX-License-Identifier: MIT
// Tests of the volume format: which files are taken as volume 1, the pack
// header block and its ownership, entry records, and WriteVolumeHeader.
#include <gtest/gtest.h>

#include "PackTestHelpers.h"
#include "pack/cPack.h"

namespace pack {
// The first steps of a walk over a pack, which these tests take one by one.
struct TCustomPackSteps {
    static bool OpenFirstVolume(TCustomPack& p) { return p.OpenFirstVolume(p.PackFile); }
    static bool ReadEntry(TCustomPack& p, TEntry& entry) { return p.ReadEntry(entry, p.PackFile); }
};
}  // namespace pack

namespace {

using namespace packtest;
using pack::TCustomPack;
using Steps = pack::TCustomPackSteps;

class Probe : public TCustomPack {
public:
    using TCustomPack::PackFile;
};

TEST(PackFormat, VolumeOneAcceptedOnlyWithExactSignatureAndNumber) {
    struct Case { const char* what; Bytes bytes; bool accepted; };
    Bytes good = VolumeHeader(45000.25, 1);
    good.push_back(0), good.push_back(0);
    Bytes lower = VolumeHeader(45000.25, 1, "pck10");
    lower.push_back(0), lower.push_back(0);
    Bytes other = VolumeHeader(45000.25, 1, "PCK11");
    other.push_back(0), other.push_back(0);
    Bytes second = VolumeHeader(45000.25, 2);
    second.push_back(0), second.push_back(0);
    const Case cases[] = {
        {"good", good, true},        {"lower-case signature", lower, false},
        {"other signature", other, false}, {"volume 2 as volume 1", second, false},
        {"short file", Bytes(good.begin(), good.begin() + 19), false},
        {"no block size field", Bytes(good.begin(), good.begin() + 20), false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteAll(dir / "p.pck", c.bytes);
        Probe p;
        p.PackFileName = dir / "p.pck";
        EXPECT_EQ(Steps::OpenFirstVolume(p), c.accepted) << c.what;
        EXPECT_EQ(p.PackFile.IsOpen(), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(p.Stamp(), 45000.25);
            EXPECT_EQ(p.PackFile.Position(), 22);
        }
    }
    Probe missing;
    missing.PackFileName = dir / "none.pck";
    EXPECT_FALSE(Steps::OpenFirstVolume(missing));
}

TEST(PackFormat, PackHeaderBlockOwnershipAndMismatch) {
    TempDir dir;
    WriteAll(dir / "p.pck", Volumes(EntryStream({}, {1, 2, 3}), {})[0]);
    WriteAll(dir / "empty.pck", Volumes(EntryStream({}), {})[0]);

    Probe owned;  // no block of its own: allocates and owns one
    owned.PackFileName = dir / "p.pck";
    ASSERT_TRUE(Steps::OpenFirstVolume(owned));
    EXPECT_TRUE(owned.PackHeaderOwned());
    ASSERT_EQ(owned.PackHeaderSize(), 3);
    EXPECT_EQ(Bytes(owned.PackHeader(), owned.PackHeader() + 3), (Bytes {1, 2, 3}));
    owned.PackFileName = dir / "empty.pck";  // a block size of 0 leaves the block alone
    ASSERT_TRUE(Steps::OpenFirstVolume(owned));
    EXPECT_EQ(owned.PackHeaderSize(), 3);

    std::uint8_t mine[3] = {};
    Probe supplied;  // the application's buffer of the same size is filled
    supplied.SetPackHeader(mine, 3);
    supplied.PackFileName = dir / "p.pck";
    ASSERT_TRUE(Steps::OpenFirstVolume(supplied));
    EXPECT_FALSE(supplied.PackHeaderOwned());
    EXPECT_EQ(mine[2], 3);

    std::uint8_t wrong[2] = {};
    Probe mismatch;
    mismatch.SetPackHeader(wrong, 2);
    mismatch.PackFileName = dir / "p.pck";
    std::vector<int> percents;
    mismatch.OnProgress = [&](TCustomPack&, const pack::ShortString&, std::int32_t pc, bool&) { percents.push_back(pc); };
    EXPECT_THROW(
        {
            try {
                mismatch.Unpack();
            } catch (const pack::EPackHeaderMismatch& e) {
                EXPECT_STREQ(e.what(), "Pack Header size mismatch");
                throw;
            }
        },
        pack::EPackHeaderMismatch);
    EXPECT_EQ(percents, std::vector<int>({100}));  // the final event still comes
    EXPECT_FALSE(mismatch.PackFile.IsOpen());
}

TEST(PackFormat, ReadEntryConvertsSeparatorsAndRefusesBrokenRecords) {
    TempDir dir;
    FixtureEntry e {"sub\\dir\\a.txt", {7, 8}};
    Bytes stream = EntryStream({e});
    WriteAll(dir / "p.pck", Volumes(stream, {})[0]);
    Probe p;
    p.PackFileName = dir / "p.pck";
    ASSERT_TRUE(Steps::OpenFirstVolume(p));
    pack::TEntry entry;
    ASSERT_TRUE(Steps::ReadEntry(p, entry));
    EXPECT_EQ(entry.Name.str(), "sub/dir/a.txt");
    EXPECT_EQ(entry.Size, 2);
    EXPECT_EQ(entry.Time, e.Time);

    Bytes cut = Volumes(stream, {})[0];
    cut.resize(cut.size() - 4);  // name cut short
    WriteAll(dir / "p.pck", cut);
    ASSERT_TRUE(Steps::OpenFirstVolume(p));
    EXPECT_FALSE(Steps::ReadEntry(p, entry));
}

TEST(PackFormat, WriteVolumeHeaderLayoutAndRefusal) {
    TempDir dir;
    std::uint8_t block[4] = {9, 8, 7, 6};
    Probe p;
    p.PackFileName = dir / "p.pck";
    p.SetPackHeader(block, 4);
    EXPECT_TRUE(p.Pack());  // no file chosen: volume 1 alone
    Bytes v = ReadAll(dir / "p.pck");
    ASSERT_EQ(v.size(), 26u);
    EXPECT_EQ(Bytes(v.begin(), v.begin() + 5), Bytes({'P', 'C', 'K', '1', '0'}));
    EXPECT_EQ(pack::format::GetDouble(v.data() + 8), p.Stamp());
    EXPECT_EQ(pack::format::GetU32(v.data() + 16), 1u);
    EXPECT_EQ(Bytes(v.begin() + 20, v.end()), Bytes({4, 0, 9, 8, 7, 6}));
    EXPECT_GT(p.Stamp(), 40000.0);  // days since 1899: any date after 2009
}

}  // namespace

namespace {

// OnVolumeOpen comes after every attempt to open a volume, also a failed one,
// and may move the position before the header is read.
TEST(PackFormat, OnVolumeOpenMayMoveBeforeTheHeader) {
    TempDir dir;
    Bytes prefixed = {'j', 'u', 'n', 'k'};
    Bytes v = Volumes(EntryStream({{"a.bin", Pattern(10)}}), {})[0];
    prefixed.insert(prefixed.end(), v.begin(), v.end());
    WriteAll(dir / "p.pck", prefixed);
    fs::create_directory(dir / "out");
    TCustomPack p;
    p.PackFileName = dir / "p.pck";
    p.Directory = dir / "out";
    std::vector<bool> opened;
    p.OnVolumeOpen = [&](TCustomPack&, platform::File& f) {
        opened.push_back(f.IsOpen());
        if (f.IsOpen()) f.Seek(4);
    };
    EXPECT_TRUE(p.Unpack());
    EXPECT_EQ(ReadAll(dir / "out/a.bin"), Pattern(10));
    p.PackFileName = dir / "none.pck";
    EXPECT_FALSE(p.Unpack());
    EXPECT_EQ(opened, std::vector<bool>({true, false}));
}

}  // namespace
