// SPDX-License-Identifier: MIT
// Packing a file that changes size while it is being stored: with the base
// component (its bytes copied as they are) and with TPackLz (compressed
// first), shrinking and growing. The changed file fails alone with OnError,
// Pack returns False, the other file still unpacks unchanged and no temporary
// file is left.
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

#include "PackTestHelpers.h"
#include "pack/cPackLz.h"

namespace {

using namespace packtest;
using pack::ShortString;
using pack::TCustomPack;
using pack::TPackLz;

std::unique_ptr<TCustomPack> MakePack(bool compressed) {
    if (compressed) return std::make_unique<TPackLz>();
    return std::make_unique<TCustomPack>();
}

// Truncates the file to newLength, or (newLength -1) appends 5000 bytes.
void ChangeSize(const std::string& path, std::int64_t newLength) {
    if (newLength >= 0) {
        ASSERT_EQ(::truncate(path.c_str(), newLength), 0);
        return;
    }
    Bytes grown = ReadAll(path);
    grown.resize(grown.size() + 5000, 'g');
    WriteAll(path, grown);
}

// The change comes while the file's bytes are in flight: in the base
// component at the next-disk prompt in the middle of its stored bytes; in
// TPackLz from the message hook during its compression (after the first
// block was read).
TEST(PackSourceChange, ChangedFileFailsAloneAndLeavesNothingBehind) {
    struct Case {
        const char* what;
        bool compressed;
        std::int64_t newLength;
    };
    const Case cases[] = {
        {"stored, shrinks", false, 150000},
        {"stored, shrinks below what was stored", false, 100},
        {"stored, grows", false, -1},
        {"compressed, shrinks", true, 150000},
        {"compressed, shrinks below what was read", true, 100},
        {"compressed, grows", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TempDir temp;
        TempFolderScope tempScope(temp.str());
        fs::create_directories(dir / "src");
        const std::string victim = dir / "src/a.bin";
        WriteAll(victim, Pattern(200000, 1));
        const Bytes keep = Pattern(30000, 2);
        WriteAll(dir / "src/b.bin", keep);
        const std::string packPath = dir / "p.pck";

        std::vector<Bytes> volumes;
        {
            WriteDrive drive(packPath);
            auto p = MakePack(c.compressed);
            p->PackFileName = packPath;
            p->Items = {dir / "src"};
            p->PathOption = pack::TPathOption::poRelative;
            p->VolumeSize = 120000;
            bool changed = false;
            auto change = [&] {
                if (!changed) ChangeSize(victim, c.newLength);
                changed = true;
            };
            std::string current;
            int calls = 0;
            p->OnProgress = [&](TCustomPack&, const ShortString& n, std::int32_t, bool&) {
                current = n;
                calls = 0;
            };
            if (c.compressed) {
                platform::SetProcessMessagesHook([&] {
                    if (current == victim && ++calls == 3) change();
                });
            } else {
                drive.OnPrompt = [&] {
                    if (current == victim) change();
                };
            }
            std::vector<std::string> errors;
            p->OnError = [&](TCustomPack&, const ShortString& n) { errors.push_back(n); };
            EXPECT_FALSE(p->Pack());
            platform::SetProcessMessagesHook(nullptr);
            EXPECT_TRUE(changed);
            EXPECT_EQ(errors, std::vector<std::string>{victim});
            drive.TakeOut();
            volumes = drive.volumes;
        }
        EXPECT_EQ(CountFiles(temp.str()), 0u) << "temporary files left";

        fs::create_directories(dir / "out");
        WriteAll(packPath, volumes[0]);
        Drive drive(packPath);
        for (std::size_t i = 1; i < volumes.size(); ++i) drive.Insert(volumes[i]);
        auto reader = MakePack(c.compressed);
        reader->PackFileName = packPath;
        reader->Directory = dir / "out";
        reader->Items = {"b.bin"};
        EXPECT_TRUE(reader->Unpack());
        EXPECT_EQ(ReadAll(dir / "out/b.bin"), keep);
        EXPECT_EQ(CountFiles(temp.str()), 0u) << "temporary files left";
    }
}

}  // namespace
