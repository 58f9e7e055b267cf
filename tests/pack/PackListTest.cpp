// SPDX-License-Identifier: MIT
// Tests of List, the public walk over a pack's entries: what it yields of
// each entry (record, manifest record, and on TPackLz the method and original
// size from a compressed entry's header) across volumes, and how it ends.
#include <gtest/gtest.h>

#include "PackTestHelpers.h"
#include "pack/cPackLz.h"
#include "pack/cPackManifest.h"

namespace {

using namespace packtest;
using pack::TListedEntry;
using pack::TStoredMethod;

struct Listed {
    std::string name;
    std::int32_t size;
    TStoredMethod method;
    std::int64_t original;
    std::int64_t crc;  // of the manifest record; -1: none
    friend bool operator==(const Listed&, const Listed&) = default;
};

std::vector<Listed> ListAll(pack::TCustomPack& p, bool& ok) {
    std::vector<Listed> rows;
    ok = p.List([&](const TListedEntry& e) {
        rows.push_back({e.Entry.Name.str(), e.Entry.Size, e.Method, e.OriginalSize,
                        e.Record ? static_cast<std::int64_t>(e.Record->Crc) : -1});
    });
    return rows;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A compressed file's header: identifier and original size, little-endian.
Bytes Header(const char* id, std::uint32_t size) {
    Bytes h(id, id + 4);
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    return h;
}

// Four entries: plain bytes, an LZRW1/KH file, an LZH file whose header runs
// onto volume 2, and one shorter than a header. The manifest (mode `mode`)
// records all but the LZH entry.
struct Fixture {
    std::vector<FixtureEntry> entries {
        {"a.txt", Bytes {'h', 'e', 'l', 'l', 'o'}},
        {"sub\\b.bin", Join({Header("WRZL", 5), Bytes {1, 2, 3}})},
        {"c", Join({Header("!HZL", 1234), Bytes(40, 7)})},
        {"tiny", Bytes {'!', 'H', 'Z'}},
    };
    std::vector<Bytes> volumes;

    explicit Fixture(pack::TPackMode mode) {
        pack::TPackManifest m;
        m.Mode = mode;
        m.FileCount = 4;
        for (const char* name : {"a.txt", "sub\\b.bin", "tiny"})
            m.Files.push_back({1, static_cast<std::uint32_t>(0x1000 + m.Files.size()), pack::NameTagOf(name), 0644});
        const Bytes stream = EntryStream(entries, m.Encode());
        // Volume 1 ends 3 bytes into the LZH entry's header.
        std::size_t cut = 2 + m.Encode().size();
        for (std::size_t i = 0; i < 2; ++i)
            cut += pack::format::kEntryFixedSize + entries[i].Name.size() + entries[i].Data.size();
        cut += pack::format::kEntryFixedSize + 1 + 3;
        volumes = Volumes(stream, {cut});
    }
};

TEST(PackList, YieldsEachEntryWithItsRecordAndCodingAcrossVolumes) {
    struct Case {
        const char* what;
        bool lz;
        pack::TPackMode mode;
        std::vector<Listed> rows;
    };
    const std::vector<Listed> plain {{"a.txt", 5, TStoredMethod::Stored, -1, 0x1000},
                                     {"sub/b.bin", 11, TStoredMethod::Stored, -1, 0x1001},
                                     {"c", 48, TStoredMethod::Stored, -1, -1},
                                     {"tiny", 3, TStoredMethod::Stored, -1, 0x1002}};
    std::vector<Listed> coded = plain;
    coded[1].method = TStoredMethod::Lzrw1KH, coded[1].original = 5;
    coded[2].method = TStoredMethod::Lzh, coded[2].original = 1234;
    const Case cases[] = {
        {"the base component reads no stored bytes", false, pack::TPackMode::Good, plain},
        {"TPackLz reads each compressed file's header", true, pack::TPackMode::Good, coded},
        {"TPackLz takes a pack of the store mode as it is", true, pack::TPackMode::Store, plain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Fixture f(c.mode);
        WriteAll(dir / "p.pck", f.volumes[0]);
        Drive drive(dir / "p.pck");
        drive.Insert(f.volumes[1]);
        std::unique_ptr<pack::TCustomPack> p = MakePack(c.lz ? 0 : -1);
        p->PackFileName = dir / "p.pck";
        bool ok = false;
        EXPECT_EQ(ListAll(*p, ok), c.rows);
        EXPECT_TRUE(ok);
        EXPECT_EQ(drive.Prompts.size(), 1u);
        EXPECT_FALSE(p->Damaged());
        ASSERT_TRUE(p->Manifest());
        EXPECT_EQ(p->Manifest()->Mode, c.mode);
    }
}

TEST(PackList, EndsFalseAtWhatStopsTheWalk) {
    TempDir dir;
    pack::TPackLz p;
    p.PackFileName = dir / "p.pck";
    bool ok = true;

    WriteAll(dir / "p.pck", Bytes {'n', 'o'});
    EXPECT_TRUE(ListAll(p, ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_EQ(p.FailureReason(), "too short to be a pack volume");
    EXPECT_FALSE(p.Damaged() || p.Cancelled());

    // A record with a negative size: the entries before it are yielded.
    WriteAll(dir / "p.pck", Volumes(EntryStream({{"a", {1}}, {"b", {2}, 0x20, 0, -5}}), {})[0]);
    const auto rows = ListAll(p, ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "a");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(p.Damaged());

    // Stored bytes that run onto a volume the prompt is cancelled for.
    Fixture f(pack::TPackMode::Good);
    WriteAll(dir / "p.pck", f.volumes[0]);
    Drive drive(dir / "p.pck");
    drive.Cancel();
    EXPECT_EQ(ListAll(p, ok).size(), 2u);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(p.Cancelled());
    EXPECT_FALSE(p.Damaged());
}

}  // namespace
