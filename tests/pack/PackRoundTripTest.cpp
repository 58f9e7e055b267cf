// SPDX-License-Identifier: MIT
// Pack-then-Unpack round trips over random file sets (a table of rng keys,
// volume sizes and modes; the key is printed on failure), and the writing
// side's own behaviour: stored names, disk refusal, the 2 GiB limit,
// OnPrepared, unreadable files and cancelling.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "PackTestHelpers.h"
#include "pack/cPackLz.h"
#include "platform/FileTimes.h"
#include "platform/Interrupt.h"

#include <csignal>

namespace {

using namespace packtest;
using pack::ShortString;
using pack::TCustomPack;
using pack::TPackLz;
using compression::TCompressMode;

// One file to create and later compare. Tests below fill it by position, so the order of the
// fields matters; rel is relative to the root given to WriteSources.
struct SourceFile {
    std::string rel;
    Bytes data;
    bool readOnly;
    std::time_t mtime;
};

// A random file set: folders, sizes from 0 to a few hundred KB (block
// boundaries likely), compressible and random content, read-only files, dates.
std::vector<SourceFile> RandomFiles(std::uint32_t key, int maxSize) {
    // The key fixes the whole set. Each pick uses up random numbers, so adding or moving one
    // changes everything drawn after it, for every key in the table.
    std::mt19937 rng(key);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<SourceFile> files;
    int count = pick(1, 10);
    for (int i = 0; i < count; ++i) {
        SourceFile f;
        // One file in three goes into d0, d1 or d2, and one in four has no extension. The index
        // keeps names unique even when folders are ignored.
        f.rel = (pick(0, 2) ? "" : "d" + std::to_string(pick(0, 2)) + "/") + "f" + std::to_string(i) +
                (pick(0, 3) ? ".dat" : "");
        std::size_t size;
        // One draw in six gives an empty file, one gives 8190 to 8194 bytes, and one goes up to
        // maxSize. The other three stay within 20000 whatever maxSize says.
        switch (pick(0, 5)) {
            case 0: size = 0; break;
            case 1: size = static_cast<std::size_t>(8192 + pick(-2, 2)); break;
            case 2: size = static_cast<std::size_t>(pick(1, maxSize)); break;
            default: size = static_cast<std::size_t>(pick(1, 20000)); break;
        }
        f.data = Pattern(size, key + static_cast<std::uint32_t>(i));
        // Half of the files are overwritten with a repeating ten-character text that compresses
        // well. The modulo keeps the index off the literal's closing zero.
        if (pick(0, 1))
            for (std::size_t j = 0; j < size; ++j) f.data[j] = static_cast<std::uint8_t>("pack text "[j % 10]);
        f.readOnly = pick(0, 3) == 0;
        // DOS times count in steps of two seconds, so the offset is rounded down to an even
        // number: 7 / 2 * 2 gives 6. The range runs from 1992 to 2030, inside what a DOS date can
        // hold.
        f.mtime = 700000000 + static_cast<std::time_t>(pick(0, 1200000000)) / 2 * 2;
        files.push_back(std::move(f));
    }
    return files;
}

void WriteSources(const std::string& root, const std::vector<SourceFile>& files) {
    for (const auto& f : files) {
        std::string path = root + "/" + f.rel;
        // For a file without a folder the parent is the root itself, so this also creates the
        // root.
        fs::create_directories(fs::path(path).parent_path());
        WriteAll(path, f.data);
        // Set after the content, because writing would move the modification time again. The write
        // bit is taken away last, since a file without it cannot normally be opened for writing.
        timespec t[2] = {{f.mtime, 0}, {f.mtime, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), t, 0);
        if (f.readOnly) ::chmod(path.c_str(), 0444);
    }
}

// Probes Good mode by compressing 100 bytes and expanding them again with the same object. An
// exception or a differing result both count as unavailable, and the round trips then leave out
// modes 0 and 2.
bool GoodModeAvailable() {
    TempDir d;
    WriteAll(d / "a", Pattern(100));
    compression::Tlzrw1 c;
    c.InputFile = d / "a";
    c.OutputFile = d / "b";
    c.CompressMode = TCompressMode::Good;
    try {
        c.Compress();
        c.InputFile = d / "b";
        c.OutputFile = d / "c";
        c.Decompress();
        return ReadAll(d / "c") == Pattern(100);
    } catch (const std::exception&) {
        return false;
    }
}

struct RoundTrip {
    std::uint32_t key;
    std::int64_t volumeSize;  // 0: one volume; -1/-2: ends exactly after / just past the first entry
    int maxFileSize = 300000;  // smaller for tiny volumes, which would otherwise number thousands
};

// Packs a random file set and unpacks it with the other mode's component.
void CheckRoundTrip(const RoundTrip& rt, int mode) {
    // The trace is attached to each failure inside this call, so a failing set can be rebuilt from
    // its key.
    SCOPED_TRACE(std::string("rng key ") + std::to_string(rt.key) + ", volume size " +
                 std::to_string(rt.volumeSize) + ", mode " + ModeName(mode));
    TempDir dir;
    auto files = RandomFiles(rt.key, rt.maxFileSize);
    WriteSources(dir / "src", files);
    std::string packPath = dir / "p.pck";
    std::vector<Bytes> volumes;
    {
        WriteDrive drive(packPath);
        auto packer = MakePack(mode);
        packer->PackFileName = packPath;
        packer->Items = {dir / "src"};
        packer->PathOption = pack::TPathOption::poRelative;
        // A negative value is only a marker here; OnPrepared replaces it with a real size once the
        // first file is known.
        packer->VolumeSize = rt.volumeSize;
        if (rt.volumeSize < 0) {
            // The first entry's stored bytes would end exactly at the volume end (-1),
            // or leave less room than the next record needs (-2).
            packer->OnPrepared = [&](TCustomPack& p, std::vector<std::string>& list) {
                // The list holds full paths, so removing the source folder's prefix leaves the
                // length of the relative name that is stored.
                auto nameLength = static_cast<std::int64_t>(list[0].size() - (dir / "src/").size());
                auto size = static_cast<std::int64_t>(fs::file_size(list[0]));
                // 22 is the 20-byte volume header plus the 2-byte length of an empty header block,
                // and 13 is the fixed part of a record. A 5-byte name with 100 bytes of data gives
                // 22 + 13 + 5 + 100 = 140, or 145 for -2, where the 5 spare bytes cannot hold
                // another fixed part. This works only if the data is stored uncompressed.
                p.VolumeSize = 22 + 13 + nameLength + size + (rt.volumeSize == -2 ? 5 : 0);
            };
        }
        ASSERT_TRUE(packer->Pack());
        drive.TakeOut();
        volumes = drive.volumes;
    }
    for (std::size_t i = 0; rt.volumeSize > 0 && i + 1 < volumes.size(); ++i) {
        EXPECT_LE(static_cast<std::int64_t>(volumes[i].size()), rt.volumeSize);
    }

    fs::create_directory(dir / "out");
    // Target folders are made in advance, so the result does not depend on Unpack creating them.
    for (const auto& f : files) fs::create_directories(fs::path(dir / ("out/" + f.rel)).parent_path());
    WriteAll(packPath, volumes[0]);
    Drive drive(packPath);
    for (std::size_t i = 1; i < volumes.size(); ++i) drive.Insert(volumes[i]);
    // Mode 1 is read back by a mode 0 component, and modes 0 and 2 by a mode 1 component, so a
    // pack must not need the reader to be set to the mode that wrote it.
    auto unpacker = MakePack(mode < 0 ? -1 : (mode == 1 ? 0 : 1));
    unpacker->PackFileName = packPath;
    unpacker->Directory = dir / "out";
    std::vector<std::string> errors;
    unpacker->OnError = [&](TCustomPack&, const ShortString& n) { errors.push_back(n); };
    EXPECT_TRUE(unpacker->Unpack());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Volume 1 is already in place, so each further volume costs exactly one prompt. A refused or
    // repeated disk would raise the count.
    EXPECT_EQ(drive.Prompts.size() + 1, volumes.size());
    for (const auto& f : files) {
        std::string out = dir / ("out/" + f.rel);
        EXPECT_EQ(ReadAll(out), f.data) << f.rel;
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0) << f.rel;
        // Both sides go through the same conversion, so they are compared at the precision a DOS
        // time can keep.
        EXPECT_EQ(platform::DosTimeFromUnix(st.st_mtime), platform::DosTimeFromUnix(f.mtime)) << f.rel;
        EXPECT_EQ((st.st_mode & S_IWUSR) == 0, f.readOnly) << f.rel;
    }
}

TEST(PackRoundTrip, RandomFileSetsOverVolumeSizesAndModes) {
    // The third value caps file sizes for small volumes: with 300 bytes per volume, 20000 stored
    // bytes already need about 70 of them.
    const RoundTrip table[] = {
        {1, 0}, {2, 0}, {3, 300, 20000}, {4, 1000, 40000}, {5, 8213}, {6, 4096}, {7, 50000}, {8, 777, 30000},
        {9, -1}, {10, -2}, {11, 0}, {12, 65536},
    };
    std::vector<int> modes = {-1, 1};
    if (GoodModeAvailable()) modes.insert(modes.end(), {0, 2});
    for (int mode : modes)
        for (const auto& rt : table) {
            if (rt.volumeSize < 0 && mode >= 0) continue;  // exact sizes are known for stored bytes only
            CheckRoundTrip(rt, mode);
        }
}

// Every volume size over a range puts each volume end at another offset: after
// one-byte entries, inside runs of empty entries, exactly where stored bytes end.
TEST(PackRoundTrip, EveryVolumeEndOverTinyEntries) {
    TempDir dir;
    // With one-letter names a one-byte entry takes 13 + 1 + 1 = 15 bytes and an empty one 14.
    // After the 22 bytes at the start, a to d end at 37, 51, 65 and 80, so volume size 80 ends
    // exactly behind d, and larger sizes cut into e.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"a", {1}}, {"b", {}}, {"c", {}}, {"d", {2}}, {"e", Pattern(300)}, {"f", {}}, {"g", {3}}};
    fs::create_directories(dir / "src");
    for (const auto& [name, data] : files) WriteAll(dir / ("src/" + name), data);
    for (std::int64_t size = 70; size <= 130; ++size) {
        SCOPED_TRACE("volume size " + std::to_string(size));
        std::vector<Bytes> volumes;
        fs::remove(dir / "p.pck");  // the last round's, which the drive would take for a volume
        {
            WriteDrive drive(dir / "p.pck");
            TCustomPack p;
            p.PackFileName = dir / "p.pck";
            p.Items = {dir / "src"};
            p.VolumeSize = size;
            ASSERT_TRUE(p.Pack());
            drive.TakeOut();
            volumes = drive.volumes;
        }
        // Cleared each round, so a file left by the previous size cannot satisfy the comparison
        // below.
        fs::remove_all(dir / "out");
        fs::create_directory(dir / "out");
        WriteAll(dir / "p.pck", volumes[0]);
        Drive drive(dir / "p.pck");
        for (std::size_t i = 1; i < volumes.size(); ++i) drive.Insert(volumes[i]);
        TCustomPack u;
        u.PackFileName = dir / "p.pck";
        u.Directory = dir / "out";
        EXPECT_TRUE(u.Unpack());
        EXPECT_EQ(drive.Prompts.size() + 1, volumes.size());
        for (const auto& [name, data] : files) EXPECT_EQ(ReadAll(dir / ("out/" + name)), data) << name;
    }
}

// Entry names of a single-volume pack, in pack order.
std::vector<std::string> StoredNames(const std::string& packPath) {
    Bytes v = ReadAll(packPath);
    std::vector<std::string> names;
    // Skips the 20-byte volume header, the 2-byte block length and the block itself; with no block
    // the first record starts at 22.
    std::size_t pos = 20 + 2 + pack::format::GetU16(v.data() + 20);
    while (pos < v.size()) {
        std::uint32_t size = pack::format::GetU32(v.data() + pos);
        // A record starts with its 4-byte data size and has the name length in byte 12, followed
        // by the name and the data. From 22, a one-byte entry "a" leads to 22 + 13 + 1 + 1 = 37. A
        // record that continues on another volume would run past the buffer, hence the
        // single-volume rule.
        std::size_t n = v[pos + 12];
        names.emplace_back(v.begin() + static_cast<std::ptrdiff_t>(pos + 13), v.begin() + static_cast<std::ptrdiff_t>(pos + 13 + n));
        pos += 13 + n + size;
    }
    return names;
}

TEST(PackWrite, StoredNamesFollowPathOption) {
    TempDir dir;
    WriteSources(dir / "src", {{"a.txt", {1}, false, 800000000}, {"sub/b.txt", {2}, false, 800000000}});
    // Full paths are stored without the leading slash and with backslashes, so the expected prefix
    // is brought into that form.
    std::string full = fs::absolute(dir / "src").string().substr(1);
    std::replace(full.begin(), full.end(), '/', '\\');
    struct Case { pack::TPathOption option; std::vector<std::string> items; std::vector<std::string> names; };
    const std::vector<Case> cases = {
        {pack::TPathOption::poNone, {dir / "src"}, {"a.txt", "b.txt"}},
        {pack::TPathOption::poRelative, {dir / "src"}, {"a.txt", "sub\\b.txt"}},
        {pack::TPathOption::poRelative, {dir / "src/sub/*.txt"}, {"b.txt"}},
        {pack::TPathOption::poFullPath, {dir / "src/"}, {full + "\\a.txt", full + "\\sub\\b.txt"}},
        {pack::TPathOption::poRelative, {dir / "src/*.TXT", dir / "src/sub/b.txt"}, {"a.txt", "b.txt"}},
    };
    for (const auto& c : cases) {
        TCustomPack p;
        p.PackFileName = dir / "p.pck";
        p.Items = c.items;
        p.PathOption = c.option;
        EXPECT_TRUE(p.Pack());
        EXPECT_EQ(StoredNames(dir / "p.pck"), c.names) << c.items[0];
    }
}

TEST(PackWrite, ExcludesAndOnPreparedShapeTheList) {
    TempDir dir;
    WriteSources(dir / "src", {{"a.txt", {1}, false, 800000000}, {"b.bak", {2}, false, 800000000},
                               {"sub/c.txt", {3}, false, 800000000}});
    TCustomPack p;
    p.PackFileName = dir / "p.pck";
    p.Items = {dir / "src"};
    p.Excludes = {"*.bak"};
    p.PathOption = pack::TPathOption::poRelative;
    std::vector<std::string> seen;
    p.OnPrepared = [&](TCustomPack&, std::vector<std::string>& list) {
        // Copied before the reversal, so seen shows the list as Pack built it, already without
        // b.bak. The stored order then proves that Pack works from the list the handler leaves
        // behind.
        seen = list;
        std::reverse(list.begin(), list.end());
    };
    EXPECT_TRUE(p.Pack());
    EXPECT_EQ(seen, std::vector<std::string>({dir / "src/a.txt", dir / "src/sub/c.txt"}));
    EXPECT_EQ(StoredNames(dir / "p.pck"), std::vector<std::string>({"sub\\c.txt", "a.txt"}));
}

// Each such file fails with OnError and the others are still stored.
TEST(PackWrite, UnreadableAndTooLargeFilesFailAloneWithOnError) {
    TempDir dir;
    WriteAll(dir / "ok.txt", {1, 2});
    WriteAll(dir / "p.pck", {7, 7, 7});
    {
        // A sparse file of 2 GiB cannot be recorded in the signed 32-bit Size.
        int fd = ::open((dir / "huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // 0x80000000 is one more than the largest signed 32-bit value, 2147483647.
        ASSERT_EQ(::ftruncate(fd, 0x80000000LL), 0);
        ::close(fd);
    }
    for (int mode : {-1, 1}) {
        auto p = MakePack(mode);
        p->PackFileName = dir / "p.pck";
        p->Items = {dir / "missing.txt", dir / "huge.bin", dir / "ok.txt"};
        std::vector<std::string> errors, reasons;
        p->OnError = [&](TCustomPack& sender, const ShortString& n) {
            errors.push_back(n);
            // The reason is read inside the handler, while the failed file is still the current
            // one.
            reasons.push_back(sender.FailureReason());
        };
        // One failed file is enough for False, even though ok.txt is stored and the old p.pck
        // replaced.
        EXPECT_FALSE(p->Pack());
        EXPECT_EQ(errors, std::vector<std::string>({dir / "missing.txt", dir / "huge.bin"})) << ModeName(mode);
        ASSERT_EQ(reasons.size(), 2u);
        EXPECT_EQ(reasons[0], "No such file or directory");
        EXPECT_FALSE(reasons[1].empty());  // the component's "too large", or the compressor's message
        EXPECT_EQ(StoredNames(dir / "p.pck"), std::vector<std::string>({"ok.txt"}));
        EXPECT_EQ(CountFiles(dir.str()), 3u) << "a temporary volume was left behind";
    }
}

TEST(PackWrite, DiskHoldingThisPackIsRefusedAnotherPackIsOverwritten) {
    TempDir dir;
    WriteAll(dir / "big.bin", Pattern(1500));
    std::string packPath = dir / "p.pck";
    Bytes otherPacksVolume = Volumes(EntryStream({{"x", Pattern(3000)}}), {500}, 111.0)[1];
    int prompts = 0;
    Bytes volume1;
    platform::SetMessageBoxHook([&](const platform::MessageBoxRequest& r) {
        ++prompts;
        EXPECT_EQ(r.text, "Please, insert next disk [2]");
        // Volume 1 is still in place, so Pack must notice its own volume and ask for number 2
        // again instead of overwriting it.
        if (prompts == 1) return platform::MsgResult::Ok;  // the user did not change the disk
        volume1 = ReadAll(packPath);
        WriteAll(packPath, otherPacksVolume);  // a disk with another pack's volume
        return platform::MsgResult::Ok;
    });
    TCustomPack p;
    p.PackFileName = packPath;
    p.Items = {dir / "big.bin"};
    // Volume 1 has room for 1000 - 22 - 13 - 7 = 958 bytes of big.bin, and the other 542 fit on
    // volume 2. The second prompt is therefore a repeat and not a request for volume 3.
    p.VolumeSize = 1000;
    EXPECT_TRUE(p.Pack());
    // The hook holds references to locals of this test, so it must be gone before they are.
    platform::SetMessageBoxHook(nullptr);
    EXPECT_EQ(prompts, 2);
    Bytes volume2 = ReadAll(packPath);
    // The header carries the pack's stamp at offset 8 and the volume number at 16; together they
    // show that the other pack's file was replaced.
    EXPECT_EQ(pack::format::GetU32(volume2.data() + 16), 2u);
    EXPECT_EQ(pack::format::GetDouble(volume2.data() + 8), p.Stamp());
    EXPECT_EQ(volume1.size(), 1000u);
}

TEST(PackWrite, CancelStopsAndRemovesTheVolumeBeingWritten) {
    TempDir dir;
    WriteAll(dir / "a.txt", {1});
    WriteAll(dir / "b.txt", {2});
    TCustomPack p;
    p.PackFileName = dir / "p.pck";
    p.Items = {dir / "a.txt", dir / "b.txt"};
    std::vector<int> percents;
    p.OnProgress = [&](TCustomPack&, const ShortString& n, std::int32_t pc, bool& cancel) {
        percents.push_back(pc);
        // Assigned on every call, so progress on a.txt lets Pack go on and the first report for
        // b.txt asks it to stop.
        cancel = n.str().ends_with("b.txt");
    };
    EXPECT_FALSE(p.Pack());
    EXPECT_EQ(percents, std::vector<int>({0, 50, 100}));
    EXPECT_FALSE(fs::exists(dir / "p.pck"));
}

// An interrupt request (a signal) in the middle of an entry ends Pack and
// Unpack as a cancel: False, Cancelled, and the files they would have
// replaced unchanged, with no temporary file left beside them.
TEST(PackWrite, InterruptEndsPackAndUnpackAsACancel) {
    TempDir dir;
    fs::create_directory(dir / "tmp");
    fs::create_directory(dir / "out");
    // Temporary files are directed below dir, where the file count at the end of each round would
    // find any left behind.
    TempFolderScope tmp(dir / "tmp");
    WriteAll(dir / "a.bin", Pattern(100000, 1));
    WriteAll(dir / "b.bin", Pattern(100000, 2));
    for (int mode : {-1, 1}) {
        SCOPED_TRACE(ModeName(mode));
        auto packer = MakePack(mode);
        packer->PackFileName = dir / "p.pck";
        packer->Items = {dir / "a.bin", dir / "b.bin"};
        ASSERT_TRUE(packer->Pack());
        const Bytes pack = ReadAll(dir / "p.pck");
        WriteAll(dir / "out/a.bin", {1, 2, 3});

        auto unpacker = MakePack(mode);
        unpacker->PackFileName = dir / "p.pck";
        unpacker->Directory = dir / "out";
        // The request is made directly, without raising a signal, once the pack has been opened.
        unpacker->OnOpen = [](TCustomPack&, ShortString&) { platform::RequestInterrupt(SIGTERM); };
        EXPECT_FALSE(unpacker->Unpack());
        EXPECT_TRUE(unpacker->Cancelled());
        // The request stays set until cleared and would otherwise cancel the next operation too.
        platform::ClearInterrupt();
        EXPECT_EQ(ReadAll(dir / "out/a.bin"), Bytes({1, 2, 3}));
        // Only the old a.bin remains: neither b.bin nor a partly written file was added.
        EXPECT_EQ(CountFiles(dir / "out"), 1u);

        packer->OnPrepared = [](TCustomPack&, std::vector<std::string>&) { platform::RequestInterrupt(SIGINT); };
        EXPECT_FALSE(packer->Pack());
        EXPECT_TRUE(packer->Cancelled());
        platform::ClearInterrupt();
        EXPECT_EQ(ReadAll(dir / "p.pck"), pack);
        EXPECT_EQ(CountFiles(dir.str()), 4u) << "only the sources, the pack and the old target";
    }
}

TEST(PackWrite, VolumeSizeTooSmallForARecordIsAnError) {
    TempDir dir;
    const std::string longName = std::string(40, 'n');
    WriteAll(dir / "a", Pattern(3000));
    WriteAll(dir / longName, Pattern(10));
    WriteDrive drive(dir / "p.pck");
    // 30: no room for the first record on volume 1; 60: the second record with
    // the carried byte does not fit on a whole later volume.
    for (std::int64_t size : {30, 60}) {
        // At 30, the first record needs 22 + 13 + 1 = 36 bytes. At 60, it fits and its data is
        // spread over many volumes, but the second record needs 20 + 13 + 40 = 73 on a volume of
        // its own, so the error comes only after many prompts.
        TCustomPack p;
        p.PackFileName = dir / "p.pck";
        p.Items = {dir / "a", dir / longName};
        p.VolumeSize = size;
        EXPECT_THROW(p.Pack(), pack::EInOutError) << size;
        EXPECT_FALSE(fs::exists(dir / "p.pck"));
    }
    EXPECT_GT(drive.prompts, 10);
}

TEST(PackWrite, PackHeaderBlockTravelsOnVolumeOne) {
    TempDir dir;
    WriteAll(dir / "a.txt", Pattern(3000));
    std::uint8_t block[5] = {1, 2, 3, 4, 5};
    WriteDrive drive(dir / "p.pck");
    TCustomPack p;
    p.PackFileName = dir / "p.pck";
    p.Items = {dir / "a.txt"};
    p.VolumeSize = 1000;
    p.SetPackHeader(block, 5);
    ASSERT_TRUE(p.Pack());
    drive.TakeOut();
    ASSERT_GE(drive.volumes.size(), 2u);
    // Offset 20 holds the block length, low byte first, and then the five bytes.
    EXPECT_EQ(Bytes(drive.volumes[0].begin() + 20, drive.volumes[0].begin() + 27), Bytes({5, 0, 1, 2, 3, 4, 5}));
    // Volume 2 goes on with file data right after its header, so the block's length must not
    // appear there again.
    EXPECT_NE(Bytes(drive.volumes[1].begin() + 20, drive.volumes[1].begin() + 22), Bytes({5, 0}));
}

// A refused volume 1 leaves no block in the component: the same object then
// reads a real pack with a block of another size.
TEST(PackWrite, RefusedFileLeavesNoPackHeaderBlock) {
    TempDir dir;
    WriteAll(dir / "a.txt", Pattern(300));
    std::uint8_t block[5] = {1, 2, 3, 4, 5};
    {
        TCustomPack writer;
        writer.PackFileName = dir / "p.pck";
        writer.Items = {dir / "a.txt"};
        writer.SetPackHeader(block, 5);
        ASSERT_TRUE(writer.Pack());
    }
    Bytes garbage(64, 0x41);  // no signature; its "size field" would say 0x4141
    WriteAll(dir / "junk.pck", garbage);
    fs::create_directory(dir / "out");
    // The same object is used for both files on purpose, since a size or block kept from the
    // refused one would show up in the second Unpack.
    TCustomPack p;
    p.Directory = dir / "out";
    p.PackFileName = dir / "junk.pck";
    EXPECT_FALSE(p.Unpack());
    EXPECT_EQ(p.PackHeaderSize(), 0);
    p.PackFileName = dir / "p.pck";
    ASSERT_TRUE(p.Unpack());
    // Stops the test here on a wrong size, before five bytes are read through the pointer.
    ASSERT_EQ(p.PackHeaderSize(), 5);
    EXPECT_EQ(Bytes(p.PackHeader(), p.PackHeader() + 5), Bytes(block, block + 5));
    EXPECT_EQ(ReadAll(dir / "out/a.txt"), Pattern(300));
}

}  // namespace
