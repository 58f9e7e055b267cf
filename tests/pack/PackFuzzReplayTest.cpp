// SPDX-License-Identifier: MIT
// Replays the saved inputs of the fuzz targets fuzz_pack_unpack and
// fuzz_pack_volumes as ordinary tests: every input unpacks (or fails) without
// writing outside its folder. As in the first target, the first byte chooses
// the component (bit 0: TPackLz) and the rest is the pack; the second one's
// inputs run through the target's own code.
#include <gtest/gtest.h>

#include <filesystem>

#include "PackTestHelpers.h"
#include "fuzz/pack/PackVolumes.h"
#include "pack/cPackLz.h"

namespace {

using namespace packtest;

TEST(PackFuzzReplay, SavedInputsStayInsideTheirFolder) {
    if (!fs::exists(VANTREL_PACK_CORPUS)) GTEST_SKIP() << "no saved inputs";
    for (const auto& input : fs::directory_iterator(VANTREL_PACK_CORPUS)) {
        SCOPED_TRACE(input.path().filename().string());
        TempDir dir;
        fs::create_directory(dir / "out");
        fs::create_directory(dir / "tmp");
        TempFolderScope tmp(dir / "tmp");
        Bytes data = ReadAll(input.path().string());
        if (data.empty()) continue;
        WriteAll(dir / "p.pck", Bytes(data.begin() + 1, data.end()));
        {
            bool compressed = data[0] & 1;
            std::unique_ptr<pack::TCustomPack> p;
            if (compressed)
                p = std::make_unique<pack::TPackLz>();
            else
                p = std::make_unique<pack::TCustomPack>();
            p->PackFileName = dir / "p.pck";
            p->Directory = dir / "out";
            try {
                p->Unpack();
            } catch (const std::exception&) {
                // A broken pack may end with a file error; what matters is where it wrote.
            }
            EXPECT_EQ(CountFiles(dir.str()) - CountFiles(dir / "out"), 1u);
            EXPECT_EQ(CountFiles(dir / "tmp"), 0u);
        }
    }
}

TEST(PackFuzzReplay, SavedVolumeInputsStayInsideTheirFolder) {
    if (!fs::exists(VANTREL_PACK_VOLUMES_CORPUS)) GTEST_SKIP() << "no saved inputs";
    for (const auto& input : fs::directory_iterator(VANTREL_PACK_VOLUMES_CORPUS)) {
        SCOPED_TRACE(input.path().filename().string());
        TempDir dir;
        fs::create_directory(dir / "tmp");
        TempFolderScope tmp(dir / "tmp");
        const Bytes data = ReadAll(input.path().string());
        EXPECT_EQ(fuzzpack::RunVolumesInput(data.data(), data.size(), dir.str()), "");
    }
}

}  // namespace
