// SPDX-License-Identifier: MIT
// The LZH encoder's choices against a plain reference written from the codec's
// rules (LzhReference.h): the longest match in the window, the nearest of
// equally long ones, the same literal and match coding. The streams must be
// equal byte for byte on text, a program, runs, repeats at the ring's size,
// random bytes, zeros and lengths around the ring, the look-ahead and the
// file block, with the search on one thread and on several.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "compression/lzh.h"
#include "tests/compression/LzhReference.h"
#include "tests/compression/TestData.h"

namespace {

using testdata::Bytes;

struct Source {
    const Bytes& data;
    std::size_t pos = 0;
    void operator()(std::uint8_t* buffer, std::uint16_t, std::uint16_t& actual) {
        actual = pos < data.size() ? 1 : 0;
        if (actual) *buffer = data[pos++];
    }
};

struct Sink {
    Bytes data;
    void operator()(const std::uint8_t* buffer, std::uint16_t, std::uint16_t&) { data.push_back(*buffer); }
};

Bytes ProductStream(const Bytes& input, unsigned threads) {
    Source source{input};
    Sink sink;
    compression::LzhEncode(source, sink, threads);
    return sink.data;
}

// The search on worker threads whatever the input's length (the public entry
// codes inputs shorter than its sample on one thread).
Bytes ProductStreamOnWorkers(const Bytes& input, unsigned threads) {
    Source source{input};
    Sink sink;
    compression::lzh::EncodeParallel(source, sink, threads, compression::lzh::FinderGeometry{}, 1);
    return sink.data;
}

Bytes FileSlice(const std::string& path, std::size_t from, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    Bytes all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    from = std::min(from, all.size());
    n = std::min(n, all.size() - from);
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(from + n));
}

Bytes Twice(const Bytes& block) {
    Bytes out = block;
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

// Letters of skewed frequency: many short matches of equal length at several
// distances, where the nearest must win.
Bytes Letters(std::size_t n, std::uint64_t key) {
    Bytes out = testdata::Random(n, key);
    for (auto& b : out) b = static_cast<std::uint8_t>('a' + (b % 7) * (b % 5) / 6);
    return out;
}

constexpr std::size_t kCheckedBytes = 9000;

std::vector<std::pair<std::string, Bytes>> Inputs() {
    const std::string root = std::string(VANTREL_TEST_DATA) + "/../../../";
    std::vector<std::pair<std::string, Bytes>> inputs{
        {"text", FileSlice(root + "README.md", 0, 40000)},
        {"text, short", FileSlice(root + "README.md", 40000, kCheckedBytes)},
        {"program", FileSlice("/proc/self/exe", 100000, 40000)},
        {"runs and words", testdata::Structured(40000, 11)},
        {"random", testdata::Random(36000, 12)},  // crosses the model's first rebuild
        {"zeros", testdata::Zeros(20000)},
        {"letters", Letters(20000, 13)},
        {"ring-size repeat", Twice(testdata::Random(4036, 14))},
        {"repeat one past the ring", Twice(testdata::Random(4037, 15))},
        {"ring repeat of letters", Twice(Letters(4096, 16))},
    };
    for (std::size_t n : {1u, 2u, 3u, 59u, 60u, 61u, 118u, 119u, 120u, 4095u, 4096u, 4097u, 32767u, 32769u}) {
        inputs.emplace_back("letters n=" + std::to_string(n), Letters(n, n));
        inputs.emplace_back("spaces n=" + std::to_string(n), Bytes(n, ' '));
    }
    return inputs;
}

TEST(LzhReference, ProductStreamEqualsThePlainEncoder) {
    std::size_t total = 0;
    for (const auto& [what, input] : Inputs()) {
        total += input.size();
        // The check of the reference's searches against every position is
        // slow: the shorter inputs only.
        unsigned misses = 0;
        const Bytes expected = reference::lzh::Encode(input, input.size() <= kCheckedBytes ? &misses : nullptr);
        ASSERT_EQ(misses, 0u) << what << ": the reference's trees missed a longer match";
        ASSERT_EQ(ProductStream(input, 1), expected) << what << ", one thread";
        ASSERT_EQ(ProductStream(input, 3), expected) << what << ", three threads";
        ASSERT_EQ(ProductStreamOnWorkers(input, 2), expected) << what << ", on workers";
    }
    EXPECT_GE(total, 200u * 1024);
}

// The reference against the codec's published examples, so that a fault
// shared by both cannot pass unseen.
TEST(LzhReference, PlainEncoderGivesThePublishedStreams) {
    const std::pair<std::string, std::string> cases[] = {
        {"a", "F6 80"},
        {"abc", "F6 FB BD E0"},
        {"abcabcabcabc", "F6 FB BD F2 40 20"},
        {"abab", "F6 FB B1 71 00"},
        {"aaaa", "F6 C6 00 00"},
    };
    for (const auto& [text, hex] : cases) {
        EXPECT_EQ(testdata::ToHex(reference::lzh::Encode(testdata::Text(text))), hex) << text;
    }
}

}  // namespace
