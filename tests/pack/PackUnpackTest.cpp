// SPDX-License-Identifier: MIT
// Tests of Unpack with the base component: entries of every block boundary,
// volumes split inside blocks, refused and cancelled disks, progress and
// cancelling, broken records, failed entries, and names that would leave the
// target folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "PackTestHelpers.h"
#include "pack/cPack.h"
#include "platform/FileTimes.h"

namespace {

using namespace packtest;
using pack::ShortString;
using pack::TCustomPack;

// Keeps what the pack's handlers receive, in order of arrival. The handlers hold a pointer to this
// object, so it must live through each Unpack that calls them; attaching another Recorder to the
// same pack replaces them.
struct Recorder {
    std::vector<std::pair<std::string, int>> progress;
    std::vector<std::string> errors, closes, reasons;
    // While set, each progress event asks to cancel, not just the first one.
    bool cancelFirst = false;

    void Attach(TCustomPack& p) {
        p.OnProgress = [this](TCustomPack&, const ShortString& name, std::int32_t pc, bool& cancel) {
            progress.emplace_back(name, pc);
            if (cancelFirst) cancel = true;
        };
        // An error and its reason are pushed together, so errors[i] belongs to reasons[i]. The
        // reason is read from the sender while the handler runs, when it still concerns this
        // entry.
        p.OnError = [this](TCustomPack& sender, const ShortString& name) {
            errors.push_back(name);
            reasons.push_back(sender.FailureReason());
        };
        p.OnClose = [this](TCustomPack&, ShortString& name) { closes.push_back(name); };
    }
    // The closing event has an empty name and 100 percent, and it must be the last one recorded;
    // the same pair earlier in the list does not count.
    bool FinalCame() const { return !progress.empty() && progress.back() == std::make_pair(std::string(), 100); }
};

class PackUnpack : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "out");
        pack.PackFileName = packPath;
        pack.Directory = dir / "out";
        rec.Attach(pack);
    }
    // Writes volume 1 to the drive and scripts the others in order.
    void Load(const std::vector<Bytes>& volumes) {
        // Needs at least one volume. A pack of a single volume leaves the drive with no disk to
        // insert, so a prompt that still comes up shows in drive.Prompts.
        WriteAll(packPath, volumes[0]);
        for (std::size_t i = 1; i < volumes.size(); ++i) drive.Insert(volumes[i]);
    }
    Bytes Out(const std::string& name) { return ReadAll(dir / ("out/" + name)); }
    // Looks at the name itself without following a link, so a symbolic link whose target is gone
    // still counts as existing.
    bool Exists(const std::string& name) { return fs::exists(fs::symlink_status(dir / ("out/" + name))); }

    // The order of these members matters: packPath is built from dir and drive from packPath, and
    // members are initialised in the order they are declared.
    TempDir dir;
    std::string packPath = dir / "p.pck";
    Drive drive {packPath};
    TCustomPack pack;
    Recorder rec;
};

// With no entry there is no entry event either, so the closing event is the whole progress list.
TEST_F(PackUnpack, EmptyPackUnpacksToNothing) {
    Load(Volumes(EntryStream({}), {}));
    EXPECT_TRUE(pack.Unpack());
    EXPECT_EQ(CountFiles(dir / "out"), 0u);
    EXPECT_EQ(rec.progress, (std::vector<std::pair<std::string, int>> {{"", 100}}));
}

TEST_F(PackUnpack, BlockBoundariesDatesAndAttributes) {
    // Blocks hold 8192 bytes. The sizes are nothing, exactly one block, one block and a single
    // byte, and one byte alone. The 0x21 of zero.txt includes the DOS read-only bit 0x01.
    std::vector<FixtureEntry> entries = {
        {"zero.txt", {}, 0x21}, {"full.bin", Pattern(8192)}, {"over.bin", Pattern(8193, 2)}, {"one", {42}},
    };
    Load(Volumes(EntryStream(entries), {}));
    EXPECT_TRUE(pack.Unpack());
    for (const auto& e : entries) EXPECT_EQ(Out(e.Name), e.Data) << e.Name;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out/zero.txt").c_str(), &st), 0);
    // The mask 0222 covers the write bits of owner, group and others, so none of them may be left.
    EXPECT_EQ(st.st_mode & 0222, 0u);  // read-only restored
    EXPECT_EQ(platform::DosTimeFromUnix(st.st_mtime), entries[0].Time);
    ASSERT_EQ(::stat((dir / "out/one").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_TRUE(rec.errors.empty());
    EXPECT_TRUE(rec.FinalCame());
}

// A cut that falls inside an entry must bring one prompt for each further volume, and the joined
// entry must equal its source byte for byte.
TEST_F(PackUnpack, VolumesSplitInsideBlocksAreJoined) {
    std::vector<FixtureEntry> entries = {{"a.bin", Pattern(20000)}, {"b.bin", Pattern(9000, 3)}, {"c.bin", Pattern(10)}};
    // Cuts are offsets in the entry stream: 2 bytes at its start, then for each entry a record of
    // 13 bytes plus the name, then its data. So a.bin's data starts at 20, b.bin's record at 20020
    // and its data at 20038.
    const std::size_t aData = 2 + 13 + 5;            // first stored byte of a.bin
    const std::size_t bRecord = aData + 20000;       // b.bin's record
    const std::size_t bData = bRecord + 13 + 5;
    struct Case { const char* what; std::vector<std::size_t> cuts; };
    // In the three-volume case the second block of a.bin spans 8212 to 16403 and the cuts are at
    // 8312 and 12212, so the volumes hold 100, 3900 and 4192 bytes of it. In the last case b.bin
    // has 9000 - 8192 = 808 bytes in its partial block, and the cut comes after 3 of them.
    const Case cases[] = {
        {"two volumes, inside the first block", {aData + 5000}},
        {"three volumes, one block over three", {aData + 8192 + 100, aData + 8192 + 4000}},
        {"right after a record", {bData}},
        {"inside the last partial block", {bData + 8192 + 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A drive of its own for each case starts with no prompts recorded, so the count below is
        // that of this case alone.
        Drive caseDrive(packPath);
        auto volumes = Volumes(EntryStream(entries), c.cuts);
        WriteAll(packPath, volumes[0]);
        for (std::size_t i = 1; i < volumes.size(); ++i) caseDrive.Insert(volumes[i]);
        EXPECT_TRUE(pack.Unpack());
        for (const auto& e : entries) EXPECT_EQ(Out(e.Name), e.Data) << e.Name;
        // Must stop the test when it fails, because the next lines index into Prompts.
        ASSERT_EQ(caseDrive.Prompts.size(), c.cuts.size());
        EXPECT_EQ(caseDrive.Prompts[0].text, "Please, insert next disk [2]");
        EXPECT_EQ(caseDrive.Prompts[0].icon, platform::MsgIcon::Information);
        EXPECT_EQ(caseDrive.Prompts[0].buttons, platform::MsgButtons::OkCancel);
        if (c.cuts.size() > 1) {
            EXPECT_EQ(caseDrive.Prompts[1].text, "Please, insert next disk [3]");
        }
    }
}

// The cut is at 120, exactly where a.bin's data ends. With no entry left half read, Unpack takes
// the end of the volume as the end of the pack: it succeeds, asks for no disk and never reaches
// b.bin. A cut after b.bin's record would bring a prompt instead.
TEST_F(PackUnpack, VolumeEndingAfterAnEntryEndsThePack) {
    std::vector<FixtureEntry> entries = {{"a.bin", Pattern(100)}, {"b.bin", Pattern(10)}};
    Load(Volumes(EntryStream(entries), {2 + 13 + 5 + 100}));
    EXPECT_TRUE(pack.Unpack());
    EXPECT_TRUE(drive.Prompts.empty());
    EXPECT_TRUE(Exists("a.bin"));
    EXPECT_FALSE(Exists("b.bin"));
}

TEST_F(PackUnpack, RefusedDisksBringThePromptBack) {
    std::vector<FixtureEntry> entries = {{"a.bin", Pattern(3000)}};
    auto volumes = Volumes(EntryStream(entries), {1000});
    // Same entries and same cut, so only the third argument sets these volumes apart from the
    // right ones.
    auto otherPack = Volumes(EntryStream(entries), {1000}, 12345.0);
    WriteAll(packPath, volumes[0]);
    drive.Insert(volumes[0]);     // volume 1 again
    drive.Insert(otherPack[1]);   // volume 2 of another pack
    drive.InsertEmptyDisk();      // no pack file at all
    drive.Insert(volumes[1]);
    EXPECT_TRUE(pack.Unpack());
    // Three refusals and the accepted disk make four prompts. The number in the text stays at 2,
    // since a refused disk does not move the count on.
    EXPECT_EQ(drive.Prompts.size(), 4u);
    for (const auto& p : drive.Prompts) EXPECT_EQ(p.text, "Please, insert next disk [2]");
    EXPECT_EQ(Out("a.bin"), entries[0].Data);
}

TEST_F(PackUnpack, CancelOnThePromptFailsTheEntryAndEndsUnpack) {
    std::vector<FixtureEntry> entries = {{"a.bin", Pattern(3000)}, {"b.bin", Pattern(5)}};
    struct Case { const char* what; std::vector<std::string> items; };
    // With "b.bin" as the only item, a.bin is not extracted, but its 3000 bytes still have to be
    // passed to reach b.bin. They run into volume 2, so the prompt comes up in this case too.
    const Case cases[] = {{"extracted entry", {}}, {"passed-over entry", {"b.bin"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Drive caseDrive(packPath);
        Recorder r;
        r.Attach(pack);
        pack.Items = c.items;
        // Only volume 1 is written. The cancelled prompt is the sole answer scripted.
        WriteAll(packPath, Volumes(EntryStream(entries), {1000})[0]);
        caseDrive.Cancel();
        EXPECT_FALSE(pack.Unpack());
        EXPECT_EQ(caseDrive.Prompts.size(), 1u);
        EXPECT_FALSE(Exists("a.bin"));  // no partial file
        EXPECT_FALSE(Exists("b.bin"));
        EXPECT_TRUE(r.FinalCame());
        EXPECT_EQ(r.progress.size(), 2u);  // the entry's first event and the final one
    }
}

// Cancelling in the entry's first event stops Unpack before the target is created, and the closing
// event is still sent. That makes two events.
TEST_F(PackUnpack, CancelInFirstProgressExtractsNothing) {
    Load(Volumes(EntryStream({{"a.bin", Pattern(10)}}), {}));
    rec.cancelFirst = true;
    EXPECT_FALSE(pack.Unpack());
    EXPECT_FALSE(Exists("a.bin"));
    EXPECT_EQ(rec.progress.size(), 2u);
    EXPECT_TRUE(rec.FinalCame());
}

// A pack that cannot be opened still ends with the closing event, so a progress display can rely
// on it to finish.
TEST_F(PackUnpack, MissingPackGivesFalseAndTheFinalEvent) {
    pack.PackFileName = dir / "none.pck";
    EXPECT_FALSE(pack.Unpack());
    EXPECT_EQ(rec.progress, (std::vector<std::pair<std::string, int>> {{"", 100}}));
}

TEST_F(PackUnpack, PercentMeasuresTheCurrentVolume) {
    std::vector<FixtureEntry> entries = {{"a.bin", Pattern(900)}, {"b.bin", Pattern(3000)}, {"c.bin", Pattern(30000)}};
    // Volume 1 gets 1038 bytes of the stream, and b.bin's record begins at 920, which is near 89
    // percent. Volume 2 holds 32918 bytes, of which b.bin's remaining 2900 are about 9 percent, so
    // the figure falls when the volume changes.
    Load(Volumes(EntryStream(entries), {2 + 18 + 900 + 18 + 100}));
    ASSERT_TRUE(pack.Unpack());
    // b.bin: before (near the end of volume 1), after (early in volume 2).
    ASSERT_GE(rec.progress.size(), 4u);
    // a.bin sends two events, at indexes 0 and 1, so 2 and 3 are those of b.bin.
    EXPECT_GT(rec.progress[2].second, 80);
    EXPECT_LT(rec.progress[3].second, rec.progress[2].second);
}

TEST_F(PackUnpack, BrokenRecordsEndUnpackWithoutLooping) {
    struct Case { const char* what; FixtureEntry broken; bool cutRecord; };
    const Case cases[] = {
        {"negative size", {"bad.bin", Pattern(10), 0x20, 0, -5}, false},
        {"record cut short", {"bad.bin", {}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes v = Volumes(EntryStream({{"a.bin", Pattern(10)}, c.broken}), {})[0];
        // bad.bin has no data, so the stream ends with its record of 13 + 7 = 20 bytes. Taking 3
        // away leaves 17.
        if (c.cutRecord) v.resize(v.size() - 3);
        WriteAll(packPath, v);
        EXPECT_FALSE(pack.Unpack());
        EXPECT_TRUE(pack.Damaged());
        EXPECT_TRUE(Exists("a.bin"));
        EXPECT_FALSE(Exists("bad.bin"));
        // A record cut short counts as damage and not as a volume change, so no disk is asked for.
        EXPECT_TRUE(drive.Prompts.empty());
    }
}

// Unpack does not create the missing folder itself. It has to step over the 20000 bytes of the
// failed entry to find the record of b.bin, and the result is false although b.bin was written.
TEST_F(PackUnpack, UnwritableEntryIsPassedOverAndTheRestGoOn) {
    std::vector<FixtureEntry> entries = {{"nofolder\\a.bin", Pattern(20000)}, {"b.bin", Pattern(30)}};
    Load(Volumes(EntryStream(entries), {}));
    EXPECT_FALSE(pack.Unpack());
    EXPECT_EQ(Out("b.bin"), entries[1].Data);
    std::vector<std::string> target = {dir / "out/nofolder/a.bin"};
    EXPECT_EQ(rec.errors, target);
    // OnClose comes for the failed entry with the same full path as OnError; b.bin, which was
    // extracted, brings neither.
    EXPECT_EQ(rec.closes, target);
    EXPECT_EQ(rec.reasons, std::vector<std::string>({"No such file or directory"}));
}

// A name stored in Windows-1252 is written in UTF-8; one in UTF-8 as it is.
TEST_F(PackUnpack, StoredNamesAreWrittenInUtf8) {
    // In the first name 0xe9 is followed by a dot, which is not valid UTF-8, so it is read as
    // Windows-1252 and becomes c3 a9. The second is valid UTF-8 and stays. Its " 2" keeps the two
    // targets apart.
    std::vector<FixtureEntry> entries = {{"caf\xe9.txt", Pattern(10)}, {"caf\xc3\xa9 2.txt", Pattern(20)}};
    Load(Volumes(EntryStream(entries), {}));
    EXPECT_TRUE(pack.Unpack());
    EXPECT_EQ(Out("caf\xc3\xa9.txt"), entries[0].Data);
    EXPECT_EQ(Out("caf\xc3\xa9 2.txt"), entries[1].Data);
    EXPECT_FALSE(Exists("caf\xe9.txt"));
}

TEST_F(PackUnpack, TruncatedLastBlockFailsTheEntry) {
    // The 10000 bytes are one full block and 1808 more, of which 1708 remain. The full block is
    // readable, yet no part of the file may be left behind.
    Bytes v = Volumes(EntryStream({{"a.bin", Pattern(10000)}}), {})[0];
    v.resize(v.size() - 100);  // the last partial block cannot be read; the prompt is cancelled
    WriteAll(packPath, v);
    EXPECT_FALSE(pack.Unpack());
    EXPECT_EQ(drive.Prompts.size(), 1u);
    EXPECT_FALSE(Exists("a.bin"));
    EXPECT_EQ(rec.errors.size(), 1u);
}

TEST_F(PackUnpack, OnOpenNameIsUsedAndReported) {
    Load(Volumes(EntryStream({{"a.bin", Pattern(10)}, {"b.bin", Pattern(20)}}), {}));
    std::string elsewhere = dir / "elsewhere.bin";
    // The name arrives as the full target path and can be replaced through the reference. The
    // replacement is then used for opening and for reporting, so b.bin's error carries the path
    // set here.
    pack.OnOpen = [&](TCustomPack&, ShortString& name) {
        if (name.str().ends_with("a.bin")) name = elsewhere;  // the handler's own choice, outside
        else name = dir / "missing/b.bin";
    };
    EXPECT_FALSE(pack.Unpack());
    EXPECT_EQ(ReadAll(elsewhere), Pattern(10));
    EXPECT_EQ(rec.errors, std::vector<std::string>({dir / "missing/b.bin"}));
    EXPECT_EQ(rec.closes, rec.errors);
}

// Names that would write outside the target folder fail like unwritable
// entries; the entry after them is still extracted.
TEST_F(PackUnpack, NamesLeavingTheTargetFolderAreRefused) {
    // Stored names use backslashes. The list climbs directly, climbs after going down, starts at
    // the root, names a drive, and names a folder instead of a file. The last name contains a zero
    // byte, so its length is given; as a plain literal it would end after "a".
    const std::vector<std::string> all = {"..\\evil.txt", "a\\..\\..\\evil.txt", "\\\\evil.txt",
                                          "C:evil.txt", "..", "sub\\..", std::string("a\0b", 3)};
    for (bool emptyDirectory : {false, true}) {
        SCOPED_TRACE(emptyDirectory ? "empty Directory" : "Directory set");
        // The folder must exist for "sub\.." to resolve, and it is the current folder in the
        // second pass.
        fs::create_directories(dir / "out/sub");
        std::vector<FixtureEntry> entries;
        for (const auto& n : all) entries.push_back({n, Pattern(10)});
        entries.push_back({"good.txt", Pattern(12)});
        Load(Volumes(EntryStream(entries), {}));
        Recorder r;
        r.Attach(pack);
        auto cwd = fs::current_path();
        if (emptyDirectory) {
            fs::current_path(dir / "out/sub");
            pack.Directory = "";
        }
        bool result = pack.Unpack();
        // The current folder belongs to the whole process, so it is put back straight after the
        // call, before anything is checked.
        fs::current_path(cwd);
        pack.Directory = dir / "out";
        EXPECT_FALSE(result);
        EXPECT_EQ(r.errors.size(), all.size());
        EXPECT_EQ(r.closes.size(), all.size());
        std::string good = emptyDirectory ? dir / "out/sub/good.txt" : dir / "out/good.txt";
        EXPECT_EQ(ReadAll(good), Pattern(12));
        EXPECT_FALSE(fs::exists(dir / "evil.txt"));
        // With an empty Directory the target is out/sub, and one step up from there is "out"; with
        // Directory set, one step up is the test folder checked before.
        EXPECT_FALSE(fs::exists(dir / "out/evil.txt") && emptyDirectory);
        EXPECT_FALSE(fs::exists("/evil.txt"));
        EXPECT_EQ(CountFiles(dir.str()), 2u);  // the pack and good.txt
        // Removed so that the next pass has to write its own good.txt and the file count starts
        // equal.
        fs::remove(good);
    }
}

// A relative Directory that OnOpen makes takes its entries, whatever the
// length of its name (a one-letter one was once taken for the folder above).
TEST_F(PackUnpack, RelativeDirectoryMadeByOnOpenTakesItsEntries) {
    Load(Volumes(EntryStream({{"a.txt", Pattern(10)}, {"sub\\b.txt", Pattern(12)}}), {}));
    // The handler asks IsSafeTarget before it makes the parent folder, so a name that leads
    // outside creates no folder there.
    pack.OnOpen = [](TCustomPack& p, ShortString& name) {
        if (p.IsSafeTarget(name)) fs::create_directories(fs::path(name.str()).parent_path());
    };
    const auto cwd = fs::current_path();
    for (const std::string folder : {"x", "ab", "y/z"}) {
        SCOPED_TRACE(folder);
        Recorder r;
        r.Attach(pack);
        // The relative Directory is taken from here, so "x" means out/x, where Out looks for the
        // files afterwards.
        fs::current_path(dir / "out");
        pack.Directory = folder;
        const bool result = pack.Unpack();
        fs::current_path(cwd);
        EXPECT_TRUE(result);
        EXPECT_EQ(r.reasons, std::vector<std::string>());
        EXPECT_EQ(Out(folder + "/a.txt"), Pattern(10));
        EXPECT_EQ(Out(folder + "/sub/b.txt"), Pattern(12));
    }
    pack.Directory = dir / "out";
}

TEST_F(PackUnpack, LinkedFolderLeadingOutsideIsRefused) {
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out/link");
    fs::create_directory(dir / "out/real");
    fs::create_directory_symlink("real", dir / "out/inner");  // a link that stays inside is fine
    // The first entry makes "out" a folder known inside: a link named in it is still resolved.
    Load(Volumes(EntryStream({{"top.txt", Pattern(9)}, {"link\\a.txt", Pattern(10)}, {"inner\\b.txt", Pattern(11)}}),
                 {}));
    EXPECT_FALSE(pack.Unpack());
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    // The error shows the path through the link as it was named, not the place it leads to.
    EXPECT_EQ(rec.errors, std::vector<std::string>({dir / "out/link/a.txt"}));
    EXPECT_EQ(ReadAll(dir / "out/top.txt"), Pattern(9));
    EXPECT_EQ(ReadAll(dir / "out/real/b.txt"), Pattern(11));
}

// A folder found inside once is not trusted by its name: replaced by a link
// to elsewhere after its first entry, it carries no later entry out.
TEST_F(PackUnpack, FolderReplacedByALinkBetweenEntriesIsRefused) {
    fs::create_directory(dir / "elsewhere");
    fs::create_directory(dir / "out/sub");
    int seen = 0;
    // This takes the place of the recorder's progress handler, while its error handler stays
    // attached. The counter rises only for sub/a.txt, because the name is compared first, so the
    // swap happens once, on its second event.
    pack.OnProgress = [&](TCustomPack&, const ShortString& name, std::int32_t, bool&) {
        // The second event of a.txt comes after it was written.
        if (name.str() != "sub/a.txt" || ++seen != 2) return;
        // Renaming keeps the written a.txt, so it can be checked under out/old, and frees the name
        // "sub" for the link.
        fs::rename(dir / "out/sub", dir / "out/old");
        fs::create_directory_symlink(dir / "elsewhere", dir / "out/sub");
    };
    Load(Volumes(EntryStream({{"sub\\a.txt", Pattern(10)}, {"sub\\b.txt", Pattern(11)}}), {}));
    EXPECT_FALSE(pack.Unpack());
    EXPECT_EQ(ReadAll(dir / "out/old/a.txt"), Pattern(10));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    EXPECT_EQ(rec.errors, std::vector<std::string>({dir / "out/sub/b.txt"}));
}

// A target folder that OnOpen makes, the Directory itself included, takes
// its entries; a name beneath one still cannot leave it.
TEST_F(PackUnpack, FoldersMadeByOnOpenTakeTheirEntries) {
    pack.Directory = dir / "out/new/deeper";
    pack.OnOpen = [](TCustomPack& p, ShortString& name) {
        if (p.IsSafeTarget(name)) fs::create_directories(fs::path(name.str()).parent_path());
    };
    // From out/new/deeper the third name leads to out/new/c.txt, one folder above the target.
    // IsSafeTarget makes the handler skip it, and Unpack then refuses it with the single error
    // expected.
    Load(Volumes(EntryStream({{"sub\\b.txt", Pattern(11)}, {"a.txt", Pattern(10)}, {"sub\\..\\..\\c.txt", Pattern(12)}}), {}));
    EXPECT_FALSE(pack.Unpack());
    EXPECT_EQ(ReadAll(dir / "out/new/deeper/a.txt"), Pattern(10));
    EXPECT_EQ(ReadAll(dir / "out/new/deeper/sub/b.txt"), Pattern(11));
    EXPECT_EQ(rec.errors.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "out/new/c.txt"));
}

// Writing through the link would change victim.txt. The link itself has to give way to a regular
// file, and the three bytes behind it stay as they were.
TEST_F(PackUnpack, SymbolicLinkAtTheTargetIsReplaced) {
    WriteAll(dir / "victim.txt", {1, 2, 3});
    fs::create_symlink(dir / "victim.txt", dir / "out/a.txt");
    Load(Volumes(EntryStream({{"a.txt", Pattern(40)}}), {}));
    EXPECT_TRUE(pack.Unpack());
    EXPECT_EQ(ReadAll(dir / "victim.txt"), Bytes({1, 2, 3}));
    EXPECT_FALSE(fs::is_symlink(dir / "out/a.txt"));
    EXPECT_EQ(Out("a.txt"), Pattern(40));
}

TEST_F(PackUnpack, NoProgressHandlerMeansOnlyThePromptCancels) {
    pack.OnProgress = nullptr;
    // The cut at 500 leaves 480 of the 3000 bytes in volume 1, so the disk change is also passed
    // without a progress handler.
    Load(Volumes(EntryStream({{"a.bin", Pattern(3000)}}), {500}));
    EXPECT_TRUE(pack.Unpack());
    EXPECT_EQ(Out("a.bin"), Pattern(3000));
}

}  // namespace
