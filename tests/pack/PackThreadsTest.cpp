// SPDX-License-Identifier: MIT
// Packing on several threads must not show: the same folder packed with one
// thread and with several gives the same pack bytes (the stamp aside), the
// same events in the same order, the same result, and leaves no temporary
// file, also when files fail, change under the handlers, or the pack is
// cancelled part-way.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "PackTestHelpers.h"
#include "pack/cPackLz.h"
#include "pack/cPackLzAhead.h"
#include "pack/cPackManifest.h"

namespace {

using namespace packtest;
using compression::TCompressMode;
using pack::ShortString;
using pack::TCustomPack;
using pack::TPackLz;

// More threads than the machine may have CPUs, so that work is done ahead
// wherever the test runs.
constexpr unsigned kSeveral = 4;

// A folder of files of many sizes and kinds: compressible text, noise, empty
// files, and files of several compressor blocks.
void MakeFolder(const std::string& dir) {
    fs::create_directories(dir + "/sub");
    std::string text;
    for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i % 97) + " of some text\n";
    for (int i = 0; i < 24; ++i) {
        const std::size_t size = (i * 7919u) % 70000 + (i % 5 == 0 ? 150000 : 0);
        Bytes data = i % 3 == 0 ? Pattern(size, i) : Bytes(text.begin(), text.begin() + static_cast<long>(size));
        const std::string path = dir + (i % 4 == 0 ? "/sub/f" : "/f") + std::to_string(i) + ".dat";
        WriteAll(path, i % 7 == 6 ? Bytes {} : data);
        // The same date in every run: entry records hold it.
        fs::last_write_time(path, fs::file_time_type(std::chrono::hours(24 * 365 * 50)));
    }
}

struct Outcome {
    bool result = false;
    std::vector<std::string> events;
    Bytes pack;  // with the stamp cleared; empty when no pack was left
    std::size_t tempFiles = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// What a test does to the component before packing (its handlers record
// into the events through `log`).
using PackSetup = std::function<void(TPackLz&, std::vector<std::string>& log)>;

class PackThreads : public ::testing::TestWithParam<TCompressMode> {
protected:
    void SetUp() override {
        fs::create_directory(dir / "tmp");
        MakeFolder(dir / "src");
    }

    Outcome PackWith(unsigned threads, const PackSetup& setup) {
        // Every run starts from the same folder.
        fs::remove_all(dir / "src");
        MakeFolder(dir / "src");
        Outcome o;
        TPackLz lz;
        lz.Threads = threads;
        lz.CompressMode = GetParam();
        lz.PathOption = pack::TPathOption::poRelative;
        lz.PackFileName = dir / "p.pck";
        lz.Items = {dir / "src"};
        lz.OnPrepared = [&](TCustomPack&, std::vector<std::string>& list) {
            o.events.push_back("prepared " + std::to_string(list.size()));
        };
        lz.OnProgress = [&](TCustomPack&, const ShortString& name, std::int32_t percent, bool&) {
            o.events.push_back("progress " + name.str() + " " + std::to_string(percent));
        };
        lz.OnError = [&](TCustomPack&, const ShortString& name) { o.events.push_back("error " + name.str()); };
        if (setup) setup(lz, o.events);
        fs::remove(dir / "p.pck");
        o.result = lz.Pack();
        if (fs::exists(dir / "p.pck")) {
            o.pack = ReadAll(dir / "p.pck");
            std::fill_n(o.pack.begin() + pack::format::kStampOffset, sizeof(double), 0);
        }
        o.tempFiles = CountFiles(dir / "tmp");
        return o;
    }

    void ExpectSameWithThreads(const PackSetup& setup) {
        const Outcome one = PackWith(1, setup);
        const Outcome several = PackWith(kSeveral, setup);
        EXPECT_EQ(several.result, one.result);
        EXPECT_EQ(several.events, one.events);
        EXPECT_EQ(several.pack.size(), one.pack.size());
        EXPECT_TRUE(several.pack == one.pack) << "the pack bytes differ at "
                                              << std::mismatch(one.pack.begin(), one.pack.end(), several.pack.begin(), several.pack.end()).first - one.pack.begin();
        EXPECT_EQ(one.tempFiles, 0u);
        EXPECT_EQ(several.tempFiles, 0u);
    }

    TempDir dir;
    TempFolderScope tmp {dir / "tmp"};
    Bytes block;  // a pack header block that a test's handler sets
};

TEST_P(PackThreads, SamePackAndEventsAsOneThread) {
    ExpectSameWithThreads(nullptr);
    // And the pack unpacks to the files.
    TPackLz lz;
    lz.PackFileName = dir / "p.pck";
    fs::create_directories(dir / "out/sub");
    lz.Directory = dir / "out";
    ASSERT_TRUE(lz.Unpack());
    EXPECT_EQ(ReadAll(dir / "out/f5.dat"), ReadAll(dir / "src/f5.dat"));
}

// Files that fail at their turn: one gone before it (removed by a handler
// after it was compressed ahead), one that is no regular file, one missing
// from the start, and one whose bytes the manifest does not describe.
TEST_P(PackThreads, FailingFilesGiveTheSameResult) {
    ExpectSameWithThreads([this](TPackLz& lz, std::vector<std::string>&) {
        ::mkfifo((dir / "fifo").c_str(), 0600);
        lz.OnPrepared = [this, &lz, previous = lz.OnPrepared](TCustomPack& p, std::vector<std::string>& list) {
            previous(p, list);
            list.insert(list.begin() + 3, dir / "missing.dat");
            list.insert(list.begin() + 6, dir / "fifo");
            // (The manifest is not made from the FIFO: reading it would wait.)
            auto described = list;
            described[6] = dir / "missing.dat";
            auto manifest = pack::TPackManifest::Build(StoredNames(lz), described, pack::TPackMode::Good);
            manifest.Files[9].Crc ^= 1;
            block = manifest.Encode();
            lz.SetPackHeader(block.data(), static_cast<std::uint16_t>(block.size()));
        };
        lz.OnProgress = [this, previous = lz.OnProgress](TCustomPack& p, const ShortString& n, std::int32_t pc, bool& c) {
            previous(p, n, pc, c);
            if (n.str() == dir / "src/f1.dat") fs::remove(dir / "src/f13.dat");
        };
    });
}

// A handler that rewrites a file ahead of the one being stored: the pack
// holds the file as it is at its turn.
TEST_P(PackThreads, FileChangedByAHandlerIsStoredAsItIsAtItsTurn) {
    ExpectSameWithThreads([this](TPackLz& lz, std::vector<std::string>&) {
        lz.OnProgress = [this, previous = lz.OnProgress](TCustomPack& p, const ShortString& n, std::int32_t pc, bool& c) {
            previous(p, n, pc, c);
            if (n.str() == dir / "src/f2.dat") WriteAll(dir / "src/f4.dat", Pattern(5000, 77));
        };
    });
}

// A file too large to be compressed ahead into memory goes by way of a
// temporary file, among files that do not. (The way does not depend on the
// mode; Good mode would take seconds over a file that large.)
TEST_P(PackThreads, FileAboveTheInMemoryLimitAmongSmallOnes) {
    if (GetParam() != TCompressMode::Fast) GTEST_SKIP() << "run in Fast mode only";
    ExpectSameWithThreads([this](TPackLz&, std::vector<std::string>&) {
        std::string text;
        for (int i = 0; static_cast<std::int64_t>(text.size()) <= pack::TCompressAhead::kInMemory; ++i)
            text += "row " + std::to_string(i % 1013) + " of a long file\n";
        WriteAll(dir / "src/f3.dat", Bytes(text.begin(), text.end()));
        fs::last_write_time(dir / "src/f3.dat", fs::file_time_type(std::chrono::hours(24 * 365 * 50)));
    });
}

// A cancel part-way ends the workers and leaves no pack and no temporary file.
TEST_P(PackThreads, CancelLeavesNothing) {
    ExpectSameWithThreads([this](TPackLz& lz, std::vector<std::string>&) {
        lz.OnProgress = [this, previous = lz.OnProgress](TCustomPack& p, const ShortString& n, std::int32_t pc, bool& c) {
            previous(p, n, pc, c);
            if (n.str() == dir / "src/f6.dat") c = true;
        };
    });
    EXPECT_FALSE(fs::exists(dir / "p.pck"));
}

INSTANTIATE_TEST_SUITE_P(Modes, PackThreads,
                         ::testing::Values(TCompressMode::Good, TCompressMode::Fast, TCompressMode::Auto),
                         [](const auto& info) { return std::string(ModeName(static_cast<int>(info.param))); });

}  // namespace

namespace {

// Unpacking on several threads: entries ahead are restored beside their
// targets, but the events, the files and the result are those of one thread.
struct UnpackOutcome {
    bool result = false;
    bool damaged = false;
    std::vector<std::string> events;
    std::vector<std::string> files;  // name, size, date and bytes' digest of each file in the folder
    std::size_t tempFiles = 0;
    friend bool operator==(const UnpackOutcome&, const UnpackOutcome&) = default;
};

struct UnpackCase {
    const char* name;
    // Changes the pack's volumes (one or more) before they are unpacked.
    std::function<void(std::vector<Bytes>& volumes)> damage;
    // Sets the component's handlers and selection; `out` is the target folder.
    std::function<void(TPackLz&, const std::string& out)> setup;
};

class UnpackThreads : public ::testing::TestWithParam<UnpackCase> {
protected:
    // Packs the folder with a manifest (one record of it wrong), spread over
    // volumes of `volumeSize` bytes (0: one volume).
    void MakePack(std::int64_t volumeSize) {
        MakeFolder(dir / "src");
        WriteDrive drive(dir / "p.pck");
        TPackLz lz;
        lz.Threads = 1;
        lz.PathOption = pack::TPathOption::poRelative;
        lz.PackFileName = dir / "p.pck";
        lz.VolumeSize = volumeSize;
        lz.Items = {dir / "src"};
        lz.OnPrepared = [&](TCustomPack&, std::vector<std::string>& list) {
            auto manifest = pack::TPackManifest::Build(StoredNames(lz), list, pack::TPackMode::Good);
            manifest.Files[8].Crc ^= 1;  // packed, but refused when unpacked
            block = manifest.Encode();
            lz.SetPackHeader(block.data(), static_cast<std::uint16_t>(block.size()));
        };
        lz.Pack();
        drive.TakeOut();
        volumes = drive.volumes;
    }

    UnpackOutcome UnpackWith(unsigned threads) {
        UnpackOutcome o;
        const std::string out = dir / ("out" + std::to_string(threads));
        fs::create_directories(out + "/sub");
        std::vector<Bytes> vols = volumes;
        if (GetParam().damage) GetParam().damage(vols);
        Drive drive(dir / "p.pck");
        WriteAll(dir / "p.pck", vols[0]);
        for (std::size_t i = 1; i < vols.size(); ++i) drive.Insert(vols[i]);
        TPackLz lz;
        lz.Threads = threads;
        lz.PackFileName = dir / "p.pck";
        lz.Directory = out;
        // The target folder named alike in both runs, also inside messages.
        const auto local = [&](std::string text) {
            for (auto at = text.find(out); at != std::string::npos; at = text.find(out, at)) text.replace(at, out.size(), "OUT");
            return text;
        };
        lz.OnProgress = [&](TCustomPack&, const ShortString& name, std::int32_t percent, bool&) {
            o.events.push_back("progress " + name.str() + " " + std::to_string(percent));
        };
        lz.OnOpen = [&](TCustomPack&, ShortString& name) { o.events.push_back("open " + local(name)); };
        lz.OnError = [&](TCustomPack& p, const ShortString& name) {
            o.events.push_back("error " + local(name.str() + ": " + p.FailureReason()));
        };
        lz.OnClose = [&](TCustomPack&, ShortString& name) { o.events.push_back("close " + local(name)); };
        if (GetParam().setup) GetParam().setup(lz, out);
        try {
            o.result = lz.Unpack();
        } catch (const std::exception& e) {
            o.events.push_back(local(std::string("exception ") + e.what()));
        }
        o.damaged = lz.Damaged();
        for (const auto& prompt : drive.Prompts) o.events.push_back("prompt " + prompt.text);
        for (auto& e : fs::recursive_directory_iterator(out)) {
            if (!e.is_regular_file()) continue;
            const Bytes b = ReadAll(e.path().string());
            o.files.push_back(local(e.path().string()) + " " + std::to_string(b.size()) + " " +
                              std::to_string(pack::Crc32(0, b.data(), b.size())) + " " +
                              std::to_string(fs::last_write_time(e.path()).time_since_epoch().count()));
        }
        std::sort(o.files.begin(), o.files.end());
        o.tempFiles = CountFiles(dir / "tmp");
        return o;
    }

    TempDir dir;
    TempFolderScope tmp {dir / "tmp"};
    Bytes block;
    std::vector<Bytes> volumes;
};

TEST_P(UnpackThreads, SameEventsFilesAndResultAsOneThread) {
    fs::create_directory(dir / "tmp");
    MakePack(std::string(GetParam().name).find("volumes") != std::string::npos ? 400000 : 0);
    const UnpackOutcome one = UnpackWith(1);
    const UnpackOutcome several = UnpackWith(kSeveral);
    EXPECT_EQ(several.result, one.result);
    EXPECT_EQ(several.damaged, one.damaged);
    EXPECT_EQ(several.events, one.events);
    EXPECT_EQ(several.files, one.files);
    EXPECT_EQ(one.tempFiles, 0u);
    EXPECT_EQ(several.tempFiles, 0u);
    EXPECT_FALSE(one.files.empty() && one.result);
}

// The byte offset of the stored bytes of the entry named `name` in a volume.
std::size_t StoredBytesOf(const Bytes& volume, const std::string& name) {
    const auto at = std::search(volume.begin(), volume.end(), name.begin(), name.end());
    return static_cast<std::size_t>(at - volume.begin()) + name.size();
}

const UnpackCase kUnpackCases[] = {
    {"all", nullptr, nullptr},
    {"volumes", nullptr, nullptr},
    {"volumes_cancelled_at_prompt",
     [](std::vector<Bytes>& v) { v.resize(2); },  // no third disk: the prompt is cancelled
     nullptr},
    {"items_and_excludes", nullptr,
     [](TPackLz& lz, const std::string&) {
         lz.Items = {"sub/*.dat", "f1*.dat", "f5.dat"};
         lz.Excludes = {"f13.dat"};
     }},
    {"renamed_and_changed_selection", nullptr,
     [](TPackLz& lz, const std::string& out) {
         lz.OnOpen = [out, previous = lz.OnOpen](TCustomPack& p, ShortString& name) {
             previous(p, name);
             if (name.str() == out + "/f5.dat") name = out + "/f5.renamed";
         };
         lz.OnProgress = [previous = lz.OnProgress](TCustomPack& p, const ShortString& n, std::int32_t pc, bool& c) {
             previous(p, n, pc, c);
             if (n.str() == "f2.dat") p.Excludes = {"f6.dat"};
             if (n.str() == "f9.dat") p.Excludes.clear();
         };
     }},
    {"cancelled", nullptr,
     [](TPackLz& lz, const std::string&) {
         lz.OnProgress = [previous = lz.OnProgress](TCustomPack& p, const ShortString& n, std::int32_t pc, bool& c) {
             previous(p, n, pc, c);
             if (n.str() == "f11.dat") c = true;
         };
     }},
    {"failing_entries",
     [](std::vector<Bytes>& v) {
         // Stored bytes that do not decompress.
         const std::size_t at = StoredBytesOf(v[0], "f3.dat");
         for (std::size_t i = at + 20; i < at + 60; ++i) v[0][i] ^= 0x5A;
     },
     [](TPackLz&, const std::string& out) {
         // A folder where a target would go.
         fs::create_directory(out + "/f10.dat");
     }},
    // The threads take the largest entries first: this one is restored ahead
    // of the smaller ones before it, and fails only at its turn.
    {"failing_large_entry",
     [](std::vector<Bytes>& v) {
         const std::size_t at = StoredBytesOf(v[0], "f15.dat");
         for (std::size_t i = at + 1000; i < at + 1100; ++i) v[0][i] ^= 0x5A;
     },
     nullptr},
    // A handler that renames every target ends the reading ahead; what was
    // done ahead is dropped and each entry restored at its turn.
    {"renamed_every_entry", nullptr,
     [](TPackLz& lz, const std::string&) {
         lz.OnOpen = [previous = lz.OnOpen](TCustomPack& p, ShortString& name) {
             previous(p, name);
             name = name.str() + ".renamed";
         };
     }},
    // The entries of a folder not made yet wait for the first of them to
    // make it, then the rest are restored ahead.
    {"folder_made_by_an_entry", nullptr, [](TPackLz&, const std::string& out) { fs::remove(out + "/sub"); }},
    // A handler that makes the folders its targets need, as vpack extract
    // does: the entries waiting for a folder start once OnOpen has made it.
    {"folder_made_by_on_open", nullptr,
     [](TPackLz& lz, const std::string& out) {
         fs::remove(out + "/sub");
         lz.OnOpen = [previous = lz.OnOpen](TCustomPack& p, ShortString& name) {
             previous(p, name);
             if (p.TargetPlace(name) == TCustomPack::TFolderPlace::NotMade)
                 fs::create_directories(fs::path(name.str()).parent_path());
         };
     }},
    // A handler that moves the folder that entries are restored ahead into:
    // those entries fail at their turn, and what was restored for them ahead
    // leaves nothing in the folder's new place (nor anywhere else).
    {"folder_moved_by_on_open", nullptr,
     [](TPackLz& lz, const std::string& out) {
         lz.OnOpen = [out, previous = lz.OnOpen](TCustomPack& p, ShortString& name) {
             previous(p, name);
             if (name.str() == out + "/f9.dat") fs::rename(out + "/sub", out + "/moved");
         };
     }},
    {"damaged_record", [](std::vector<Bytes>& v) { v[0].resize(StoredBytesOf(v[0], "f17.dat") - 3); }, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnpackThreads, ::testing::ValuesIn(kUnpackCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
