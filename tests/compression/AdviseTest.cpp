// SPDX-License-Identifier: MIT
// Compression mode advice and Auto mode: files too short to sample, where the
// two samples are taken, the strict 40% threshold, the captions (set even when
// the compressor is not visible), the failure messages, and Compress in Auto
// mode choosing the identifier.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "compression/LZRW1.h"
#include "compression/LZRW1KH.h"
#include "platform/FileSystem.h"
#include "tests/compression/CompressorTest.h"
#include "tests/compression/TempDir.h"
#include "tests/compression/TestData.h"

using compression::ELzrw1Exception;
using compression::TCompressMode;
using testdata::Bytes;
using testdata::ReadFile;
using testdata::WriteFile;

namespace {

constexpr std::size_t kSample = 32768;

class Advice : public testdata::CompressorTest {
protected:
    TCompressMode AdviseOn(const Bytes& content) {
        WriteFile(dir / "in", content);
        lz.InputFile = dir / "in";
        return lz.Advise();
    }
};

// Encoded LZRW1/KH length of one sample.
std::size_t Encoded(const Bytes& sample) {
    compression::MatchTable table;
    Bytes out(compression::lzrw1kh::kBufferSize);
    return compression::CompressBlock(sample.data(), sample.size(), out.data(), table);
}

TEST_F(Advice, ShortFilesAreGoodWithoutSampling) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, 3 * kSample - 1}) {
        lz.CompressMode = TCompressMode::Auto;
        lz.Visible = false;
        EXPECT_EQ(AdviseOn(testdata::Zeros(n)), TCompressMode::Good) << n;
        EXPECT_EQ(lz.CompressMode, TCompressMode::Good) << n;
        EXPECT_EQ(lz.Caption(), "Guessing best compression for : " + dir / "in") << n;
    }
}

TEST_F(Advice, ZerosAreFastAndRandomDataIsGood) {
    lz.Visible = false;  // the advice's captions are set all the same
    EXPECT_EQ(AdviseOn(testdata::Zeros(3 * kSample)), TCompressMode::Fast);
    EXPECT_EQ(lz.Caption(), "My guess : Fast (0%)");
    EXPECT_EQ(AdviseOn(testdata::Random(3 * kSample, 1)), TCompressMode::Good);
    EXPECT_EQ(lz.Caption(), "My guess : Good (100%)");
    lz.CompressMode = TCompressMode::Auto;
    AdviseOn(testdata::Random(4 * kSample, 2));
    EXPECT_EQ(lz.CompressMode, TCompressMode::Auto) << "only short files set the mode";
}

// The samples are the blocks at (length / 3) and (2 * length / 3), cut down
// to multiples of 32768: zeros exactly there and random data elsewhere.
TEST_F(Advice, SamplesAreTakenAtAThirdAndTwoThirds) {
    struct Case {
        std::size_t length;
        std::size_t first, second;  // block numbers
    };
    for (const Case& c : {Case{3 * kSample, 1, 2}, Case{1000000, 10, 20}}) {
        Bytes content = testdata::Random(c.length, c.length);
        for (std::size_t block : {c.first, c.second})
            std::fill_n(content.begin() + static_cast<long>(block * kSample), kSample, 0);
        EXPECT_EQ(AdviseOn(content), TCompressMode::Fast) << c.length;
        std::mt19937 rng(5);  // the second sample random again: Good
        for (std::size_t i = 0; i < kSample; ++i)
            content[c.second * kSample + i] = static_cast<std::uint8_t>(rng());
        EXPECT_EQ(AdviseOn(content), TCompressMode::Good) << c.length;
    }
}

// Fast only when the samples pack to fewer than 40% of 65536 bytes (26214):
// exactly 26214 stays Good.
TEST_F(Advice, ThresholdIsStrict) {
    const Bytes zeros = testdata::Zeros(kSample);
    const std::size_t first = Encoded(zeros);
    // Second sample: k random bytes, then zeros; find k for each target size.
    const Bytes noise = testdata::Random(kSample, 77);
    auto secondSample = [&](std::size_t k) {
        Bytes s = zeros;
        std::copy_n(noise.begin(), k, s.begin());
        return s;
    };
    for (std::size_t packed : {std::size_t{26213}, std::size_t{26214}}) {
        // The encoded length grows with k: the first k that reaches the target.
        std::size_t lo = 0, hi = kSample;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (first + Encoded(secondSample(mid)) < packed)
                lo = mid + 1;
            else
                hi = mid;
        }
        const std::size_t k = lo;
        if (first + Encoded(secondSample(k)) != packed) {
            GTEST_SKIP() << "no sample of exactly " << packed << " packed bytes with this noise";
        }
        Bytes content = testdata::Random(kSample, 3);
        content.insert(content.end(), zeros.begin(), zeros.end());
        const Bytes second = secondSample(k);
        content.insert(content.end(), second.begin(), second.end());
        const TCompressMode expected = packed < 26214 ? TCompressMode::Fast : TCompressMode::Good;
        EXPECT_EQ(AdviseOn(content), expected) << "packed " << packed;
        EXPECT_EQ(lz.Caption(), std::string("My guess : ") + (packed < 26214 ? "Fast" : "Good") + " (" +
                                    std::to_string(packed * 100 / 65536) + "%)");
    }
}

TEST_F(Advice, MissingInputFailsWithItsMessage) {
    lz.InputFile = dir / "missing";
    try {
        lz.Advise();
        ADD_FAILURE() << "no exception";
    } catch (const ELzrw1Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Lzrw1 : Cannot obtain size of " + dir / "missing");
    }
    // In Auto mode the failure ends Compress before any output exists.
    lz.CompressMode = TCompressMode::Auto;
    lz.OutputFile = dir / "out";
    EXPECT_THROW(lz.Compress(), ELzrw1Exception);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

TEST_F(Advice, AutoModeCompressesWithTheAdvisedAlgorithm) {
    struct Case {
        Bytes content;
        char identifier0;
    };
    const Case cases[] = {
        {testdata::Zeros(3 * kSample), 'W'},                 // Fast: "WRZL"
        {testdata::Random(3 * kSample, 4), '!'},             // Good: "!HZL"
        {testdata::Structured(1000, 5), '!'},                // short: Good
    };
    lz.Visible = false;
    for (const Case& c : cases) {
        WriteFile(dir / "in", c.content);
        lz.CompressMode = TCompressMode::Auto;
        Compress(dir / "in", dir / "in.z");
        EXPECT_EQ(ReadFile(dir / "in.z")[0], c.identifier0);
        Decompress(dir / "in.z", dir / "out");
        EXPECT_EQ(ReadFile(dir / "out"), c.content);
    }
}

}  // namespace
