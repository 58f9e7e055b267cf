// The file compressor in Good mode: the LZH compressed file layout, round
// trips around the 32768-byte buffer blocks, the block-wise output and the
// "(LZH)" progress captions, the size check, and the LZH fixture files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compression/LZRW1.h"
#include "platform/Hooks.h"
#include "tests/compression/CompressorTest.h"
#include "tests/compression/TempDir.h"
#include "tests/compression/TestData.h"

using compression::ELzrw1Exception;
using compression::TCompressMode;
using testdata::Bytes;
using testdata::ReadFile;
using testdata::WriteFile;

namespace {

const std::string kSizesDoNotMatch = "Lzrw1/LZH : Sizes do not match !! Corruption";

class LzhFile : public testdata::CompressorTest {
protected:
    std::vector<std::string> shown;

    LzhFile() {
        lz.CompressMode = TCompressMode::Good;
        lz.OnRepaint = [this](const std::string& caption) { shown.push_back(caption); };
    }

    // Decompress expected to fail with `message`, leaving no output file.
    void ExpectDecompressFailure(const std::string& in, const std::string& message) {
        const std::string out = dir / "failed.out";
        try {
            Decompress(in, out);
            ADD_FAILURE() << in << ": no exception, expected: " << message;
        } catch (const ELzrw1Exception& e) {
            EXPECT_EQ(e.what(), message) << in;
        }
        EXPECT_FALSE(platform::FileExists(out)) << in;
    }
    std::string Fixture(const std::string& name) const { return std::string(VANTREL_TEST_DATA) + "/" + name; }
};

TEST_F(LzhFile, EmptyAndThreeByteFilesHaveTheirExactLayout) {
    WriteFile(dir / "empty", {});
    lz.Visible = false;
    EXPECT_EQ(Compress(dir / "empty", dir / "empty.z"), 8);
    EXPECT_EQ(ReadFile(dir / "empty.z"), testdata::Hex("21 48 5A 4C 00 00 00 00"));
    EXPECT_EQ(Decompress(dir / "empty.z", dir / "empty.out"), 0);
    EXPECT_TRUE(ReadFile(dir / "empty.out").empty());

    WriteFile(dir / "abc", testdata::Text("abc"));
    EXPECT_EQ(Compress(dir / "abc", dir / "abc.z"), 12);
    EXPECT_EQ(ReadFile(dir / "abc.z"), testdata::Hex("21 48 5A 4C 03 00 00 00 F6 FB BD E0"));
    EXPECT_EQ(Decompress(dir / "abc.z", dir / "abc.out"), 3);
    EXPECT_EQ(ReadFile(dir / "abc.out"), testdata::Text("abc"));
}

TEST_F(LzhFile, CaptionsShowLzhProgressThenTheReport) {
    WriteFile(dir / "abc", testdata::Text("abc"));
    int pending = 0;
    platform::SetProcessMessagesHook([&pending] { ++pending; });
    Compress(dir / "abc", dir / "abc.z");
    platform::SetProcessMessagesHook(nullptr);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), "(LZH) READ : 3 WRITTEN : 8");
    EXPECT_EQ(shown[shown.size() - 2], "(LZH) READ : 3 WRITTEN : 12");
    EXPECT_EQ(shown.back(), dir / "abc" + " SUCCESFULLY COMPRESSED (400%)");
    EXPECT_GT(pending, 0) << "pending messages run after block reads and checked writes";

    shown.clear();
    Decompress(dir / "abc.z", dir / "abc.out");
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], "(LZH) READ : 12 WRITTEN : 3");
    EXPECT_EQ(shown.back(), dir / "abc.z" + " SUCCESFULLY DECOMPRESSED (25%)");
}

// The restored file is written in whole 32768-byte blocks, each when the next
// byte arrives for a full block, and a last write at the end.
TEST_F(LzhFile, OutputGoesOutInWholeBlocks) {
    for (std::size_t n : {32768u, 32769u}) {
        WriteFile(dir / "in", testdata::Structured(n, n));
        Compress(dir / "in", dir / "in.z");
        shown.clear();
        Decompress(dir / "in.z", dir / "out");
        std::vector<long> written;
        for (const std::string& caption : shown) {
            const auto at = caption.find(" WRITTEN : ");
            if (caption.rfind("(LZH)", 0) == 0 && at != std::string::npos)
                written.push_back(std::stol(caption.substr(at + 11)));
        }
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.back(), static_cast<long>(n));
        for (std::size_t i = 0; i + 1 < written.size(); ++i)
            EXPECT_TRUE(written[i] == 0 || written[i] == 32768) << "n=" << n << " caption " << i;
        EXPECT_EQ(std::count(written.begin(), written.end(), 32768L) > (n == 32768 ? 1 : 0), n == 32769)
            << "a full block goes out before the end only when a byte follows it";
    }
}

TEST_F(LzhFile, RoundTripsAroundLookAheadRingAndBlockBoundaries) {
    const std::uint64_t key = std::random_device{}();
    lz.Visible = false;
    for (std::size_t n : {1u, 59u, 60u, 61u, 4095u, 4096u, 4097u, 32767u, 32768u, 32769u, 65537u, 200000u}) {
        for (const Bytes& input : {testdata::Random(n, key + n), testdata::Structured(n, key ^ n)}) {
            WriteFile(dir / "in", input);
            const std::int64_t compressed = Compress(dir / "in", dir / "in.z");
            EXPECT_EQ(compressed, static_cast<std::int64_t>(ReadFile(dir / "in.z").size()));
            EXPECT_EQ(Decompress(dir / "in.z", dir / "out"), static_cast<std::int64_t>(n));
            ASSERT_TRUE(ReadFile(dir / "out") == input) << "n=" << n << " rng key " << key;
        }
    }
}

// Fixtures: a header alone decodes from 0 bits; a final match that reaches
// past the size, or a size field that disagrees with the stream, is caught.
TEST_F(LzhFile, FixtureFilesRestoreOrFailCleanly) {
    struct Case {
        const char* file;
        const char* restored;  // nullptr: fails with `message`
        std::string message;
    };
    const Case cases[] = {
        {"valid-empty.hzl", "", ""},
        {"valid-abc.hzl", "abc", ""},
        {"valid-abcabcabcabc.hzl", "abcabcabcabc", ""},
        {"header-only-size-1.hzl", "\x74", ""},
        // No checksum: a size one too large reads on into 0 bits, one more literal.
        {"size-field-altered.hzl", "abct", ""},
        {"header-only-size-2.hzl", nullptr, kSizesDoNotMatch},
        {"header-only-size-200MiB.hzl", nullptr, kSizesDoNotMatch},
        {"match-past-size.hzl", nullptr, kSizesDoNotMatch},
        {"size-field-negative.hzl", nullptr, kSizesDoNotMatch},
        {"cut-inside-size-field.hzl", nullptr, "Lzrw1 : ERROR READING FROM " + Fixture("cut-inside-size-field.hzl") + " !"},
    };
    for (const Case& c : cases) {
        if (c.restored == nullptr) {
            ExpectDecompressFailure(Fixture(c.file), c.message);
            continue;
        }
        EXPECT_EQ(Decompress(Fixture(c.file), dir / "out"), static_cast<std::int64_t>(std::strlen(c.restored)))
            << c.file;
        EXPECT_EQ(ReadFile(dir / "out"), testdata::Text(c.restored)) << c.file;
    }
}

// A stream cut short reads on as 0 bits for no more than 8 bytes: cut by
// more than that, it fails the size check and leaves no output.
TEST_F(LzhFile, CutShortStreamFails) {
    lz.Visible = false;
    const Bytes input = testdata::Structured(50000, 3);
    WriteFile(dir / "in", input);
    Compress(dir / "in", dir / "in.z");
    const Bytes file = ReadFile(dir / "in.z");
    ASSERT_GT(file.size(), 8000u);
    const std::size_t keeps[] = {9, 12, 100, 1000, 5000, file.size() - 3000};
    for (std::size_t keep : keeps) {
        WriteFile(dir / "cut.z", Bytes(file.begin(), file.begin() + static_cast<long>(keep)));
        ExpectDecompressFailure(dir / "cut.z", kSizesDoNotMatch);
    }
}

TEST_F(LzhFile, DecompressFollowsTheIdentifierInEveryMode) {
    lz.Visible = false;
    const Bytes input = testdata::Structured(40000, 9);
    WriteFile(dir / "in", input);
    Compress(dir / "in", dir / "in.z");
    EXPECT_EQ(ReadFile(dir / "in.z")[0], '!');
    for (TCompressMode mode : {TCompressMode::Fast, TCompressMode::Auto}) {
        lz.CompressMode = mode;
        Decompress(dir / "in.z", dir / "out");
        EXPECT_EQ(ReadFile(dir / "out"), input);
    }
}

}  // namespace
