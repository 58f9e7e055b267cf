// SPDX-License-Identifier: MIT
// The manifest in the pack header block: packs that carry one restore with
// checked sizes and CRCs and their permission bits; a byte flipped anywhere in
// any entry's stored bytes fails that entry in every mode, on one volume or
// several; a source that changes while it is packed fails; readers that ignore
// the block still get the same files; the block's encoding and its limits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>
#include <set>

#include "PackTestHelpers.h"
#include "pack/cPackManifest.h"

namespace {

using namespace packtest;
using pack::ShortString;
using pack::TCustomPack;
using pack::TEntryCheck;
using pack::TPackManifest;
using pack::TPackMode;

// Packs a fixed set of files with a manifest, unpacks the volumes again, intact or altered, and
// compares bytes, permissions and the check result of each entry. PackWithManifest returns the
// volumes in memory and UnpackVolumes puts them back on disk, so a test can change them in
// between. Source files, manifest records and stored entries are matched by position, which ties
// the tests to the order Sources returns. A mode of -1 means the store mode and the base
// component; 0 and above are compression modes. The last tests cover the encoding, the CRC and the
// threaded build on their own.
struct Source {
    std::string name;
    Bytes data;
    unsigned perms;
};

// Text, random bytes across a few blocks, an empty file; executable, private
// and read-only permission bits. In pack order (names sorted).
std::vector<Source> Sources() {
    Bytes text;
    // Whole lines are added until the size is reached, so the text ends slightly above 30000
    // bytes.
    for (int i = 0; text.size() < 30000; ++i) {
        std::string line = "line " + std::to_string(i) + " of the help text\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    // Tests rely on these positions: index 1 is the empty file, 2 is help.txt and 3 is prog.exe.
    // help.txt stays writable for its owner because one test overwrites it after the manifest is
    // built.
    return {{"data.bin", Pattern(9000, 9), 0444}, {"empty", {}, 0644}, {"help.txt", text, 0640},
            {"prog.exe", Pattern(20000, 7), 0755}};
}

// Gives the mode a manifest should record for a test's mode number; the negative check comes first
// because -1 is not a TCompressMode value to cast.
TPackMode ModeOf(int mode) { return mode < 0 ? TPackMode::Store : pack::PackModeOf(static_cast<compression::TCompressMode>(mode)); }

// Writes the sources into `folder` and packs them with a manifest built in
// OnPrepared (`prepared` runs after it is built); the volumes in order.
std::vector<Bytes> PackWithManifest(const std::string& folder, const std::string& packPath, int mode,
                                    std::int64_t volumeSize, bool* result = nullptr,
                                    const std::function<void(std::vector<std::string>&)>& prepared = {}) {
    fs::create_directories(folder);
    for (const auto& s : Sources()) {
        WriteAll(folder + "/" + s.name, s.data);
        ::chmod((folder + "/" + s.name).c_str(), s.perms);
    }
    WriteDrive drive(packPath);
    auto packer = MakePack(mode);
    packer->PackFileName = packPath;
    packer->Items = {folder};
    packer->VolumeSize = volumeSize;
    // Declared outside the handler because SetPackHeader gets a pointer into it, and the block is
    // needed after the handler has returned.
    std::vector<std::uint8_t> block;
    packer->OnPrepared = [&](TCustomPack& p, std::vector<std::string>& list) {
        // Records are built in the order of the prepared list, which is also the order of the
        // entries.
        block = TPackManifest::Build(StoredNames(p), list, ModeOf(mode)).Encode();
        p.SetPackHeader(block.data(), static_cast<std::uint16_t>(block.size()));
        // Anything changed on disk from here on disagrees with the sizes and CRCs just recorded.
        if (prepared) prepared(list);
    };
    bool ok = packer->Pack();
    // A caller that passes no result pointer expects success, so a failed Pack is reported here;
    // one that passes a pointer judges the value itself.
    if (result)
        *result = ok;
    else
        EXPECT_TRUE(ok);
    drive.TakeOut();
    return drive.volumes;
}

// What a single Unpack showed. The errors are full target paths as OnError got them, and missing
// counts entries the manifest records but the pack did not deliver.
struct UnpackResult {
    bool ok = false;
    std::vector<std::string> errors;
    std::vector<TEntryCheck> checks;  // of each entry, after it was handled
    std::size_t missing = 0;
};

// Puts volume 1 at packPath and queues the rest in order for the prompts. The output folder may
// already exist with files in it, which is how a test places an older file in the way.
UnpackResult UnpackVolumes(const std::vector<Bytes>& volumes, const std::string& packPath, const std::string& out,
                           int mode, bool checkManifest = true) {
    fs::create_directories(out);
    WriteAll(packPath, volumes[0]);
    Drive drive(packPath);
    for (std::size_t i = 1; i < volumes.size(); ++i) drive.Insert(volumes[i]);
    // Any compressed mode is read with the component for mode 0, since each compressed file's own
    // header names its method; only store packs need the base component.
    auto unpacker = MakePack(mode < 0 ? -1 : 0);
    unpacker->PackFileName = packPath;
    unpacker->Directory = out;
    unpacker->CheckManifest = checkManifest;
    UnpackResult r;
    unpacker->OnError = [&](TCustomPack&, const ShortString& n) { r.errors.push_back(n); };
    bool after = false;  // progress comes before and after each entry
    // Named events come in pairs, so the flag keeps every second one: four entries give eight
    // events and four checks. The check is taken from the second event because the entry has been
    // handled by then. Events with an empty name would upset the pairing and are skipped.
    unpacker->OnProgress = [&](TCustomPack& p, const ShortString& n, std::int32_t, bool&) {
        if (n.empty()) return;
        if (after) r.checks.push_back(p.EntryCheck());
        after = !after;
    };
    r.ok = unpacker->Unpack();
    r.missing = unpacker->MissingEntries();
    return r;
}

// Where each entry's stored bytes lie: (volume, offset) of every stored byte.
std::vector<std::vector<std::pair<std::size_t, std::size_t>>> StoredBytes(const std::vector<Bytes>& volumes) {
    // Flattening the volumes into one sequence of positions lets a record or its data cross a
    // volume boundary without special handling.
    std::vector<std::pair<std::size_t, std::size_t>> stream;  // the byte sequence after the headers
    for (std::size_t v = 0; v < volumes.size(); ++v) {
        std::size_t from = pack::format::kVolumeHeaderSize;
        // Only volume 1 carries the header block: a 2-byte length and then the block itself. A
        // block of 3 bytes moves the start 5 bytes past the volume header.
        if (v == 0) from += 2 + pack::format::GetU16(volumes[0].data() + from);
        for (std::size_t o = from; o < volumes[v].size(); ++o) stream.emplace_back(v, o);
    }
    auto byteAt = [&](std::size_t i) { return volumes[stream[i].first][stream[i].second]; };
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> entries;
    // Walks record by record, with no step in the loop header because each entry's length decides
    // where the next begins. Sizes are used as they stand, so the volumes must come from an intact
    // pack.
    for (std::size_t i = 0; i < stream.size();) {
        std::uint8_t fixed[pack::format::kEntryFixedSize];
        for (std::size_t k = 0; k < sizeof fixed; ++k) fixed[k] = byteAt(i + k);
        std::size_t size = pack::format::GetU32(fixed);
        // The name follows the fixed part, so adding its length leads to the first stored byte.
        i += sizeof fixed + fixed[pack::format::kEntryNameLengthOffset];
        // An entry without stored bytes still adds an empty list, which keeps the indexes in line
        // with Sources.
        entries.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(i),
                             stream.begin() + static_cast<std::ptrdiff_t>(i + size));
        i += size;
    }
    return entries;
}

TEST(PackManifest, RestoresCheckedWithPermissionsInEveryModeAndVolumeLayout) {
    for (int mode : {-1, 0, 1, 2}) {
        for (std::int64_t volumeSize : {0, 4000}) {
            SCOPED_TRACE(std::string(ModeName(mode)) + ", volume size " + std::to_string(volumeSize));
            TempDir dir;
            auto volumes = PackWithManifest(dir / "src", dir / "p.pck", mode, volumeSize);
            // Equality checks both directions: size 0 must give exactly one volume and 4000 must
            // give several.
            EXPECT_EQ(volumes.size() > 1, volumeSize > 0);
            auto r = UnpackVolumes(volumes, dir / "p.pck", dir / "out", mode);
            EXPECT_TRUE(r.ok);
            EXPECT_TRUE(r.errors.empty());
            EXPECT_EQ(r.checks, std::vector<TEntryCheck>(4, TEntryCheck::Passed));
            for (const auto& s : Sources()) {
                EXPECT_EQ(ReadAll(dir / ("out/" + s.name)), s.data) << s.name;
                struct stat st {};
                ASSERT_EQ(::stat((dir / ("out/" + s.name)).c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, s.perms) << s.name;
            }
            // The swaps during unpacking can leave a later volume at this path, while the probe
            // needs volume 1.
            WriteAll(dir / "p.pck", volumes[0]);
            auto probe = pack::ProbePack(dir / "p.pck");
            ASSERT_TRUE(probe.Manifest.has_value());
            EXPECT_EQ(probe.Manifest->Mode, ModeOf(mode));
            EXPECT_EQ(probe.FirstEntryPlain, mode < 0);
        }
    }
}

TEST(PackManifest, FlippedStoredByteFailsItsEntryAndKeepsTheOlderFile) {
    for (int mode : {-1, 0, 1}) {
        for (std::int64_t volumeSize : {0, 4000}) {
            TempDir dir;
            const auto volumes = PackWithManifest(dir / "src", dir / "p.pck", mode, volumeSize);
            const auto entries = StoredBytes(volumes);
            const auto sources = Sources();
            ASSERT_EQ(entries.size(), sources.size());
            for (std::size_t e = 0; e < entries.size(); ++e) {
                const std::size_t size = entries[e].size();
                // Nothing to flip here, and size - 1 would wrap around to a huge index.
                if (size == 0) continue;
                // Samples the start, the middle and the end of the stored bytes; for 9000 bytes
                // these are 0, 1, 5, 3000, 4500, 8998 and 8999. The set drops positions that
                // coincide.
                for (std::size_t at : std::set<std::size_t>{0, 1, 5, size / 3, size / 2, size - 2, size - 1}) {
                    SCOPED_TRACE(std::string(ModeName(mode)) + ", volume size " + std::to_string(volumeSize) +
                                 ", entry " + sources[e].name + ", byte " + std::to_string(at) + " of " +
                                 std::to_string(size));
                    auto damaged = volumes;
                    // The pair leads back from the entry's byte to its volume and offset. XOR with
                    // a nonzero value always changes the byte, so no round passes on undamaged
                    // data.
                    damaged[entries[e][at].first][entries[e][at].second] ^= 0x10;
                    std::string out = dir / "out";
                    // Files restored in the round before would otherwise make an entry that was
                    // not written look right.
                    fs::remove_all(out);
                    fs::create_directories(out);
                    const Bytes older = {'o', 'l', 'd'};
                    WriteAll(out + "/" + sources[e].name, older);
                    auto r = UnpackVolumes(damaged, dir / "p.pck", out, mode);
                    EXPECT_FALSE(r.ok);
                    EXPECT_EQ(r.errors, std::vector<std::string>{out + "/" + sources[e].name});
                    // The base component writes its target in place, so there
                    // the older file may be gone; never are wrong bytes left.
                    std::string target = out + "/" + sources[e].name;
                    if (mode >= 0 || fs::exists(target)) {
                        EXPECT_EQ(ReadAll(target), older);
                    }
                    // Damage must stay within its entry: the files before and after it are
                    // restored in full.
                    for (std::size_t k = 0; k < sources.size(); ++k)
                        if (k != e) {
                            EXPECT_EQ(ReadAll(out + "/" + sources[k].name), sources[k].data);
                        }
                }
            }
        }
    }
}

TEST(PackManifest, ReadersIgnoringTheBlockGetTheSameFiles) {
    for (int mode : {-1, 0}) {
        TempDir dir;
        auto volumes = PackWithManifest(dir / "src", dir / "p.pck", mode, 4000);
        // With checking off the block still has to be stepped over by its length, and good entries
        // report Unchecked instead of Passed.
        auto r = UnpackVolumes(volumes, dir / "p.pck", dir / "out", mode, false);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.checks, std::vector<TEntryCheck>(4, TEntryCheck::Unchecked));
        for (const auto& s : Sources()) EXPECT_EQ(ReadAll(dir / ("out/" + s.name)), s.data) << s.name;
    }
}

TEST(PackManifest, SourceChangedAfterPreparingFailsItsEntry) {
    for (int mode : {-1, 0, 1}) {
        TempDir dir;
        std::vector<std::string> errors;
        bool ok = true;
        auto volumes = PackWithManifest(dir / "src", dir / "p.pck", mode, 0, &ok, [&](std::vector<std::string>&) {
            // The record of help.txt still describes the old text, while 100 other bytes are now
            // read for packing. Pack reports the failure, and unpacking the volumes it left must
            // reject that same entry and no other.
            WriteAll(dir / "src/help.txt", Pattern(100));
        });
        EXPECT_FALSE(ok) << ModeName(mode);
        auto r = UnpackVolumes(volumes, dir / "p.pck", dir / "out", mode);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errors, std::vector<std::string>{dir / "out/help.txt"});
        EXPECT_FALSE(fs::exists(dir / "out/help.txt"));
    }
}

// A file that could not be packed keeps its record: the entries after it
// still find theirs, and the pack counts as incomplete.
TEST(PackManifest, FileThatFailedToPackIsStepedOverAndCountedMissing) {
    TempDir dir;
    bool ok = true;
    auto volumes = PackWithManifest(dir / "src", dir / "p.pck", 0, 0, &ok, [&](std::vector<std::string>& list) {
        // Index 1 is the file named empty. Its record stays in the manifest without an entry, so
        // the walk has to pass over it to match help.txt and prog.exe with theirs.
        fs::remove(list[1]);
    });
    EXPECT_FALSE(ok);
    auto r = UnpackVolumes(volumes, dir / "p.pck", dir / "out", 0);
    EXPECT_FALSE(r.ok);
    // No entry fails, yet Unpack returns false: the missing file alone makes the result
    // incomplete.
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.checks, std::vector<TEntryCheck>(3, TEntryCheck::Passed));
    EXPECT_EQ(r.missing, 1u);
}

// The block of a pack unpacked before stays in the component; it must not be
// taken for the manifest of a later pack without one.
TEST(PackManifest, BlockOfAnEarlierPackIsNotTheManifestOfTheNext) {
    TempDir dir;
    auto withManifest = PackWithManifest(dir / "src", dir / "a.pck", 0, 0);
    pack::TPackLz p;
    p.Items = {dir / "src"};
    p.PackFileName = dir / "b.pck";
    ASSERT_TRUE(p.Pack());
    WriteAll(dir / "a.pck", withManifest[0]);
    pack::TPackLz reader;
    reader.Directory = dir.str();
    // Matches no entry, so the first Unpack restores nothing but still reads the header block and
    // its manifest.
    reader.Items = {"none"};
    reader.PackFileName = dir / "a.pck";
    EXPECT_TRUE(reader.Unpack());
    EXPECT_TRUE(reader.Manifest().has_value());
    reader.PackFileName = dir / "b.pck";
    reader.Items.clear();
    reader.Directory = dir / "src";
    EXPECT_TRUE(reader.Unpack());
    EXPECT_FALSE(reader.Manifest().has_value());
}

TEST(PackManifest, EncodingHoldsAsManyRecordsAsFitAndRefusesOtherBlocks) {
    // The published check value of CRC-32 for these nine digits.
    EXPECT_EQ(pack::Crc32(0, reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
    TPackManifest m;
    m.Mode = TPackMode::Fast;
    m.FileCount = 6000;
    // CRCs grow with the index, so record 5000 can be recognised after decoding; 5000 * 7919 is
    // 39595000, well within 32 bits.
    for (std::uint32_t i = 0; i < 6000; ++i) m.Files.push_back({i, i * 7919u, static_cast<std::uint16_t>(i), 0755});
    auto block = m.Encode();
    // The length field before the block has 16 bits, which is what limits the number of records.
    EXPECT_LE(block.size(), 65535u);
    auto back = TPackManifest::Decode(block.data(), block.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Mode, TPackMode::Fast);
    EXPECT_EQ(back->FileCount, 6000u);
    EXPECT_EQ(back->Files.size(), pack::manifest::kMaxRecords);
    // FileCount keeps the true total, so the files left without a record can be counted.
    EXPECT_EQ(back->Unchecked(), 6000u - pack::manifest::kMaxRecords);
    EXPECT_EQ(back->Files[5000].Crc, 5000u * 7919u);
    EXPECT_EQ(back->Files[5000].Permissions, 0755);

    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
    } cases[] = {
        {"magic", [](Bytes& b) { b[0] = 'v'; }},
        {"version", [](Bytes& b) { b[4] = 2; }},
        {"mode", [](Bytes& b) { b[5] = 4; }},
        {"one byte short", [](Bytes& b) { b.pop_back(); }},
        {"one byte over", [](Bytes& b) { b.push_back(0); }},
        {"more records than files", [](Bytes& b) { pack::format::PutU32(b.data() + 6, 1); }},
        {"too short for a header", [](Bytes& b) { b.resize(11); }},
    };
    // Three records for three files make a valid block, and every case spoils a fresh encoding of
    // it in a single way. Setting the file count at offset 6 to 1, for example, leaves three
    // records for one file.
    m.Files.resize(3);
    m.FileCount = 3;
    for (const auto& c : cases) {
        Bytes b = m.Encode();
        c.spoil(b);
        EXPECT_FALSE(TPackManifest::Decode(b.data(), b.size()).has_value()) << c.what;
    }
}

// The CRC of any run of bytes, at any alignment and cut into any pieces, is
// that of the bit-at-a-time definition: runs long enough to be folded, the
// lengths around each step of the folding, and short ones.
TEST(PackManifest, Crc32OfEveryLengthAlignmentAndSplit) {
    // Inverting on entry and on return lets calls be chained: the result of one piece, passed as
    // the start of the next, is inverted back to the running state.
    const auto definition = [](std::uint32_t crc, const std::uint8_t* data, std::size_t count) {
        crc = ~crc;
        for (std::size_t i = 0; i < count; ++i) {
            crc ^= data[i];
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied only for a set bit.
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // A new key each run varies the data; the trace prints it so that a failing run can be
    // repeated.
    const std::uint64_t key = std::random_device {}();
    SCOPED_TRACE("rng key " + std::to_string(key));
    std::mt19937_64 random(key);
    // Holds the longest run at the largest offset: 69990 + 8 is 69998.
    Bytes data(70000);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    std::vector<std::size_t> lengths = {0, 1, 15, 16, 63, 64, 65, 127, 128, 129, 143, 144, 191, 192, 200, 255, 256,
                                        1000, 4096, 65536, 69990};
    for (int i = 0; i < 40; ++i) lengths.push_back(random() % 3000);
    for (const std::size_t length : lengths) {
        for (const std::size_t offset : {0u, 1u, 3u, 8u}) {
            SCOPED_TRACE(std::to_string(length) + " at " + std::to_string(offset));
            const std::uint8_t* p = data.data() + offset;
            // A random start value also covers calls that continue from an earlier CRC.
            const std::uint32_t start = static_cast<std::uint32_t>(random());
            EXPECT_EQ(pack::Crc32(start, p, length), definition(start, p, length));
            // Avoids a remainder by zero for an empty run. The cut can be 0, which makes the first
            // piece empty, but never the full length.
            const std::size_t cut = length ? random() % length : 0;
            EXPECT_EQ(pack::Crc32(pack::Crc32(0, p, cut), p + cut, length - cut), definition(0, p, length));
        }
    }
}

// Read on several threads, the files give the records they give on one: each
// in its place, a file that cannot be read included.
TEST(PackManifest, BuiltOnSeveralThreadsAsOnOne) {
    TempDir dir;
    TCustomPack p;
    p.PathOption = pack::TPathOption::poRelative;
    p.Items = {dir / "src"};
    fs::create_directories(dir / "src/sub");
    for (int i = 0; i < 40; ++i) {
        const std::string path = dir / (i % 3 ? "src/f" : "src/sub/f") + std::to_string(i);
        // Sizes rise and wrap, so neighbouring files differ widely in length: file 0 is empty, 17
        // has 86717 bytes and 18 has 1818.
        WriteAll(path, Pattern(static_cast<std::size_t>(i * 5101 % 90000), i));
        ::chmod(path.c_str(), i % 2 ? 0640 : 0755);
    }
    std::vector<std::string> list;
    p.OnPrepared = [&](TCustomPack&, std::vector<std::string>& files) {
        // Put in the middle of the list, so a record lost or moved by the unreadable file would
        // shift those after it. It brings the 40 files to 41.
        files.insert(files.begin() + 7, dir / "missing");
        list = files;
        throw std::runtime_error("chosen");  // only the list is wanted
    };
    EXPECT_THROW(p.Pack(), std::runtime_error);
    ASSERT_EQ(list.size(), 41u);
    const TPackManifest one = TPackManifest::Build(StoredNames(p), list, TPackMode::Good, 1);
    const TPackManifest several = TPackManifest::Build(StoredNames(p), list, TPackMode::Good, 4);
    ASSERT_EQ(several.Files.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i]);
        // The missing file's record must hold the CRC of no data; the others are checked against
        // the files themselves, so two equally wrong builds cannot pass.
        const Bytes data = i == 7 ? Bytes {} : ReadAll(list[i]);
        EXPECT_EQ(one.Files[i].Crc, pack::Crc32(0, data.data(), data.size()));
        EXPECT_EQ(several.Files[i].Crc, one.Files[i].Crc);
        EXPECT_EQ(several.Files[i].Size, one.Files[i].Size);
        EXPECT_EQ(several.Files[i].NameTag, one.Files[i].NameTag);
        EXPECT_EQ(several.Files[i].Permissions, one.Files[i].Permissions);
    }
}

// Entries beyond the records of a manifest that could not describe every file
// restore unchecked; with a complete manifest an entry it does not know fails.
TEST(PackManifest, EntriesBeyondTheRecordsAreUncheckedUnknownOnesFail) {
    for (bool complete : {false, true}) {
        TempDir dir;
        std::vector<std::string> errors;
        auto volumes = PackWithManifest(dir / "src", dir / "p.pck", 1, 0);
        Bytes& v = volumes[0];
        // In volume 1 the block length lies at offset 20 and the block starts at 22.
        std::size_t blockSize = pack::format::GetU16(v.data() + 20);
        auto m = TPackManifest::Decode(v.data() + 22, blockSize);
        ASSERT_TRUE(m.has_value());
        m->Files.resize(2);
        // With the count left at 4, two records mean that two files could not be described. With
        // the count at 2 the manifest claims to be complete, so help.txt and prog.exe are unknown
        // to it and both fail.
        if (complete) m->FileCount = 2;
        Bytes block = m->Encode();
        v.erase(v.begin() + 22, v.begin() + 22 + static_cast<std::ptrdiff_t>(blockSize));
        v.insert(v.begin() + 22, block.begin(), block.end());
        // The length must follow the shorter block, or the first entry would be looked for at the
        // wrong offset.
        pack::format::PutU16(v.data() + 20, static_cast<std::uint16_t>(block.size()));
        auto r = UnpackVolumes(volumes, dir / "p.pck", dir / "out", 1);
        EXPECT_EQ(r.ok, !complete);
        EXPECT_EQ(r.checks[0], TEntryCheck::Passed);
        EXPECT_EQ(r.checks[3], complete ? TEntryCheck::NotInManifest : TEntryCheck::Unchecked);
        EXPECT_EQ(r.errors.size(), complete ? 2u : 0u);
    }
}

}  // namespace
