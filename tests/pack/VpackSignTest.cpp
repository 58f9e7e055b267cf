// SPDX-License-Identifier: MIT
// vpack keygen, create --sign, list, and test and extract --verify: a signed
// pack passes with its key, on one volume and several; every change of a
// table of changed packs (a byte of entry data, of a record, of the manifest,
// of the signature; another pack's manifest spliced in; an entry replaced
// with its CRC-32 kept; another key; no signature; a volume of another pack)
// is refused by test and extract, and extract leaves no file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>

#include "PackTestHelpers.h"
#include "VpackRunner.h"
#include "pack/cPackManifest.h"

namespace {

using namespace packtest;

// Where the parts of a one-volume pack lie.
struct EntryAt {
    std::size_t record = 0, data = 0, size = 0;
};
struct PackMap {
    std::size_t blockSize = 0;
    std::vector<EntryAt> entries;
};
constexpr std::size_t kBlockAt = 22;
PackMap MapOf(const Bytes& p) {
    PackMap m;
    m.blockSize = pack::format::GetU16(p.data() + 20);
    for (std::size_t at = kBlockAt + m.blockSize; at < p.size();) {
        EntryAt e;
        e.record = at;
        e.size = pack::format::GetU32(p.data() + at);
        e.data = at + 13 + p[at + 12];
        m.entries.push_back(e);
        at = e.data + e.size;
    }
    return m;
}

// `bytes` with their last four changed so that their CRC-32 is `crc`: the
// CRC register is run back from the wanted value through four table steps.
Bytes WithCrc(Bytes bytes, std::uint32_t crc) {
    std::array<std::uint32_t, 256> table {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    std::array<std::uint8_t, 256> byTop {};
    for (std::uint32_t i = 0; i < 256; ++i) byTop[table[i] >> 24] = static_cast<std::uint8_t>(i);
    bytes.resize(bytes.size() - 4);
    const std::uint32_t before = ~pack::Crc32(0, bytes.data(), bytes.size());
    std::uint32_t f = ~crc;
    for (int k = 0; k < 4; ++k) {
        const std::uint8_t i = byTop[f >> 24];
        f = ((f ^ table[i]) << 8) | i;
    }
    f ^= before;
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(f >> (8 * k)));
    return bytes;
}

std::size_t FilesUnder(const std::string& folder) {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory()) ++n;
    return n;
}

class VpackSign : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "src/sub");
        WriteAll(dir / "src/a.txt", {'h', 'e', 'l', 'l', 'o', '\n'});
        WriteAll(dir / "src/sub/b.bin", Pattern(30000));
        WriteAll(dir / "src/z.bin", Pattern(5000, 3));
        fs::create_directories(dir / "other/sub");
        WriteAll(dir / "other/a.txt", {'b', 'y', 'e', '\n'});
        for (const char* d : {"d1", "d2", "d3", "e1", "e2", "e3", "out"}) fs::create_directory(dir / d);
        const Outcome made = Vpack(dir, "keygen maker.key maker.pub");
        ASSERT_EQ(made.status, 0);
        ASSERT_EQ(made.out.rfind("fingerprint ", 0), 0u);
        makerFingerprint = made.out.substr(12, 32);
        ASSERT_EQ(Vpack(dir, "keygen other.key other.pub").status, 0);
    }
    // Whether test and extract --verify with `key` both refuse the pack
    // `name` (with `volumes`) saying `reason`, and extract leaves no file.
    void ExpectRefused(const std::string& name, const std::string& reason, const std::string& key = "maker.pub",
                       const std::string& volumes = "") {
        const Outcome t = Vpack(dir, "test -q --verify " + key + " " + volumes + " " + name);
        EXPECT_EQ(t.status, 1) << t.err;
        EXPECT_NE(t.err.find(reason), std::string::npos) << t.err;
        const Outcome x = Vpack(dir, "extract -q --verify " + key + " -C out " + volumes + " " + name);
        EXPECT_EQ(x.status, 1) << x.err;
        EXPECT_NE(x.err.find(reason), std::string::npos) << x.err;
        EXPECT_EQ(FilesUnder(dir / "out"), 0u) << x.err;
    }
    TempDir dir;
    std::string makerFingerprint;
};

TEST_F(VpackSign, SignedPackPassesWithItsKey) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / "maker.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const Outcome again = Vpack(dir, "keygen maker.key new.pub");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;

    const Outcome c = Vpack(dir, "create --sign maker.key p.pck src");
    ASSERT_EQ(c.status, 0) << c.err;
    const Outcome l = Vpack(dir, "list p.pck");
    EXPECT_EQ(l.status, 0);
    EXPECT_NE(l.out.find("signed by the key with fingerprint " + makerFingerprint), std::string::npos) << l.out;
    EXPECT_EQ(Vpack(dir, "test --verify maker.pub p.pck").out, "3 entries OK\n");
    const Outcome x = Vpack(dir, "extract --verify maker.pub -C out p.pck");
    EXPECT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(ReadAll(dir / "out/sub/b.bin"), Pattern(30000));
    EXPECT_EQ(ReadAll(dir / "out/a.txt"), ReadAll(dir / "src/a.txt"));
    // Without --verify a signed pack reads as any other.
    EXPECT_EQ(Vpack(dir, "test p.pck").status, 0);

    // Over several volumes, the signature in volume 1.
    ASSERT_EQ(Vpack(dir, "create --sign maker.key --volume-size 16000 --volume d1 --volume d2 --volume d3 v.pck src")
                  .status,
              0);
    EXPECT_EQ(Vpack(dir, "test --verify maker.pub --volume d1 --volume d2 --volume d3 v.pck").status, 0);

    EXPECT_EQ(Vpack(dir, "create --sign maker.key --no-checksums n.pck src").status, 2);
    EXPECT_EQ(Vpack(dir, "create --sign maker.key --volume-size 16000 n.pck src").status, 2);
    EXPECT_EQ(Vpack(dir, "create --sign maker.pub n.pck src").status, 1);  // no secret key
    EXPECT_FALSE(fs::exists(dir / "n.pck"));
}

TEST_F(VpackSign, ChangedPacksAreRefused) {
    ASSERT_EQ(Vpack(dir, "create --sign maker.key p.pck src").status, 0);
    ASSERT_EQ(Vpack(dir, "create --sign maker.key --mode store s.pck src").status, 0);
    ASSERT_EQ(Vpack(dir, "create --sign maker.key q.pck other").status, 0);
    const Bytes good = ReadAll(dir / "p.pck"), store = ReadAll(dir / "s.pck"), other = ReadAll(dir / "q.pck");
    const PackMap map = MapOf(good), storeMap = MapOf(store);
    ASSERT_EQ(map.entries.size(), 3u);
    const std::string differs = "differs from what was signed";

    // A byte of each entry's data, compressed and stored.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Bytes p = good;
        p[map.entries[i].data + map.entries[i].size / 2] ^= 0x10;
        WriteAll(dir / "c.pck", p);
        ExpectRefused("c.pck", "");
        p = store;
        p[storeMap.entries[i].data + storeMap.entries[i].size / 2] ^= 0x10;
        WriteAll(dir / "c.pck", p);
        ExpectRefused("c.pck", "");
    }
    // A byte of the last record's time: the entry restores as before, but
    // it is not the entry that was signed.
    Bytes p = good;
    p[map.entries[2].record + 8] ^= 0x02;
    WriteAll(dir / "c.pck", p);
    EXPECT_EQ(Vpack(dir, "test c.pck").status, 0);
    ExpectRefused("c.pck", differs);
    // A byte of the manifest (a hash), and of the signature.
    for (const std::size_t at : {kBlockAt + 40, kBlockAt + map.blockSize - 1}) {
        p = good;
        p[at] ^= 0x01;
        WriteAll(dir / "c.pck", p);
        ExpectRefused("c.pck", "its manifest differs from what was signed");
    }
    // Another signed pack's manifest, with its size, in place of this one's.
    p.assign(good.begin(), good.begin() + 20);
    p.insert(p.end(), other.begin() + 20, other.begin() + static_cast<std::ptrdiff_t>(kBlockAt + MapOf(other).blockSize));
    p.insert(p.end(), good.begin() + static_cast<std::ptrdiff_t>(kBlockAt + map.blockSize), good.end());
    WriteAll(dir / "c.pck", p);
    ExpectRefused("c.pck", "signed for another pack");
    // The last stored entry replaced by other bytes with the CRC-32 it had:
    // the checksums pass, the signed hash does not.
    p = store;
    const EntryAt last = storeMap.entries[2];
    const std::uint32_t crc = pack::Crc32(0, p.data() + last.data, last.size);
    const Bytes forged = WithCrc(Bytes(last.size, 'x'), crc);
    std::copy(forged.begin(), forged.end(), p.begin() + static_cast<std::ptrdiff_t>(last.data));
    WriteAll(dir / "c.pck", p);
    EXPECT_EQ(Vpack(dir, "test s.pck").status, 0);
    EXPECT_EQ(Vpack(dir, "test c.pck").status, 0) << "the forged entry should pass its CRC-32";
    ExpectRefused("c.pck", "entry sub/b.bin " + differs);

    ExpectRefused("p.pck", "signed by another key (fingerprint " + makerFingerprint + ")", "other.pub");
    ASSERT_EQ(Vpack(dir, "create u.pck src").status, 0);
    ExpectRefused("u.pck", "not signed");
}

TEST_F(VpackSign, VolumeOfAnotherPackIsRefused) {
    const std::string d = "--volume d1 --volume d2 --volume d3", e = "--volume e1 --volume e2 --volume e3";
    ASSERT_EQ(Vpack(dir, "create --sign maker.key --volume-size 16000 " + d + " v.pck src").status, 0);
    WriteAll(dir / "src/z.bin", Pattern(5000, 4));
    ASSERT_EQ(Vpack(dir, "create --sign maker.key --volume-size 16000 " + e + " v.pck src").status, 0);
    ASSERT_TRUE(fs::exists(dir / "d2/v.pck"));
    EXPECT_EQ(Vpack(dir, "test --verify maker.pub " + d + " v.pck").status, 0);
    fs::copy_file(dir / "e2/v.pck", dir / "d2/v.pck", fs::copy_options::overwrite_existing);
    ExpectRefused("v.pck", "", "maker.pub", d);
    // Volume 2 of the same pack made up with volume 1's stamp.
    Bytes two = ReadAll(dir / "e2/v.pck");
    const Bytes one = ReadAll(dir / "d1/v.pck");
    std::copy(one.begin() + 8, one.begin() + 16, two.begin() + 8);
    WriteAll(dir / "d2/v.pck", two);
    ExpectRefused("v.pck", "", "maker.pub", d);
}

}  // namespace
