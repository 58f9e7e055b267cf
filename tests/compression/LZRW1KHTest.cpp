// SPDX-License-Identifier: MIT
// LZRW1/KH block codec: the format's worked examples byte for byte, round trips
// at the block boundaries, agreement with a plain reference encoder, and a
// fixture of malformed blocks that the decoder must refuse without touching
// memory outside its buffers.
#include "compression/LZRW1KH.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "tests/compression/ReferenceCodec.h"
#include "tests/compression/TestData.h"

using compression::CompressBlock;
using compression::DecompressBlock;
using compression::MatchTable;
using testdata::Bytes;
using testdata::Hex;

namespace {

constexpr std::uint8_t kCanary = 0xA5;

// Encodes into a destination of exactly the documented minimum (n + 6, at
// least 3) followed by a canary byte that must survive.
Bytes Encode(const Bytes& src) {
    static MatchTable table;
    const std::size_t room = std::max<std::size_t>(src.size() + 6, 3);
    Bytes dst(room + 1, 0);
    dst[room] = kCanary;
    std::size_t n = CompressBlock(src.data(), src.size(), dst.data(), table);
    EXPECT_EQ(dst[room], kCanary) << "encoder wrote past its destination";
    EXPECT_LE(n, src.size() + 1);
    dst.resize(n);
    return dst;
}

// Decodes into a destination of `capacity` bytes followed by a canary byte.
compression::DecodeResult Decode(const Bytes& block, std::size_t capacity, Bytes& out) {
    Bytes dst(capacity + 1, 0);
    dst[capacity] = kCanary;
    auto result = DecompressBlock(block.data(), block.size(), dst.data(), capacity);
    EXPECT_EQ(dst[capacity], kCanary) << "decoder wrote past its destination";
    if (!result.malformed) out.assign(dst.begin(), dst.begin() + static_cast<long>(result.size));
    return result;
}

struct Vector {
    const char* name;
    Bytes source;
    const char* encoded;
};

Bytes Alphabet16Times4() {
    Bytes b;
    for (int r = 0; r < 4; ++r)
        for (char ch = 'a'; ch <= 'p'; ++ch) b.push_back(static_cast<std::uint8_t>(ch));
    return b;
}

const std::vector<Vector>& Vectors() {
    static const std::vector<Vector> v = {
        {"empty", {}, "80"},
        {"ab", testdata::Text("ab"), "80 61 62"},
        {"abc_stored", testdata::Text("abc"), "80 61 62 63"},
        {"bbbbbba_kept_at_equal_length", testdata::Text("bbbbbba"), "40 40 00 62 00 12 61"},
        {"15a_overlapping_copy", Bytes(15, 'a'), "40 40 00 61 00 1B"},
        {"16a_shortest_run", Bytes(16, 'a'), "40 80 00 00 00 00 61"},
        {"20a_run", Bytes(20, 'a'), "40 80 00 00 00 04 61"},
        {"abc_x5", testdata::Repeat("abc", 5), "40 10 00 61 62 63 00 39"},
        {"a_to_p_x4_copies_reach_literals", Alphabet16Times4(),
         "40 00 00 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 E0 00 01 0F 02 0F 03 09"},
        {"5000a_run_cut_at_4095", Bytes(5000, 'a'), "40 C0 00 00 0F EF 61 00 03 79 61"},
        {"32768_zeros", testdata::Zeros(32768),
         "40 FF 40 00 0F EF 00 00 0F EF 00 00 0F EF 00 00 0F EF 00"
         " 00 0F EF 00 00 0F EF 00 00 0F EF 00 00 0F EF 00 00 00 14"},
    };
    return v;
}

TEST(Lzrw1KHBlock, WorkedExamplesEncodeByteForByteAndDecodeBack) {
    for (const Vector& v : Vectors()) {
        SCOPED_TRACE(v.name);
        Bytes encoded = Encode(v.source);
        EXPECT_EQ(testdata::ToHex(encoded, 100), testdata::ToHex(Hex(v.encoded), 100));
        Bytes decoded;
        auto result = Decode(encoded, compression::lzrw1kh::kMaxBlockSize, decoded);
        ASSERT_FALSE(result.malformed);
        EXPECT_EQ(decoded, v.source);
    }
}

// A repeat exactly 4096 back is out of reach; the candidate's slot is still
// overwritten, so the next repeat (4096 later again) is out of reach too.
TEST(Lzrw1KHBlock, RepeatExactly4096BackIsNotUsed) {
    Bytes src = testdata::Random(4096, 7);
    Bytes twice = src;
    twice.insert(twice.end(), src.begin(), src.end());
    Bytes encoded = Encode(twice);
    EXPECT_EQ(encoded.size(), twice.size() + 1) << "expected a stored block";
    EXPECT_EQ(encoded, reference::CompressBlock(twice));
}

TEST(Lzrw1KHBlock, DecodesWhatTheEncoderNeverWrites) {
    struct Case {
        const char* name;
        const char* block;
        Bytes expected;
    };
    const Case cases[] = {
        {"zero_length", "", {}},
        {"one_byte", "40", {}},
        {"stored_flag_alone", "80", {}},
        {"two_bytes_cut_control_word", "40 80", {}},
        {"control_word_without_items", "40 00 00", {}},
        {"other_flag_read_as_compressed", "00 00 00 61", testdata::Text("a")},
        {"flag_ff_read_as_compressed", "FF 00 00 61 62", testdata::Text("ab")},
        {"longest_run_field_4111", "40 80 00 00 0F FF 61", Bytes(4111, 'a')},
        {"copy_with_offset_below_16_starts_with_00", "40 20 00 61 62 00 2F", testdata::Repeat("ab", 10)},
        {"eight_runs_fill_exactly_32768", "40 FF 00 00 0F F0 07 00 0F F0 07 00 0F F0 07 00 0F F0 07"
                                          " 00 0F F0 07 00 0F F0 07 00 0F F0 07 00 0F F0 07",
         Bytes(32768, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        auto result = Decode(Hex(c.block), compression::lzrw1kh::kMaxBlockSize, out);
        ASSERT_FALSE(result.malformed);
        EXPECT_EQ(out, c.expected);
    }
}

// Blocks the decoder must refuse: each would make a trusting decoder read or
// write outside its buffers.
TEST(Lzrw1KHBlock, MalformedBlocksAreReported) {
    struct Case {
        const char* name;
        Bytes block;
    };
    auto withTail = [](const char* head, std::size_t repeat, const char* item, const char* tail) {
        Bytes b = Hex(head);
        for (std::size_t i = 0; i < repeat; ++i) {
            Bytes it = Hex(item);
            b.insert(b.end(), it.begin(), it.end());
        }
        Bytes t = Hex(tail);
        b.insert(b.end(), t.begin(), t.end());
        return b;
    };
    // Items after the fault, so that it falls in the decoder's main loop
    // rather than in its exact loop near the block's end.
    auto padded = [](Bytes b) {
        b.resize(b.size() + 48, 0x00);
        return b;
    };
    const Case cases[] = {
        {"copy_before_output_start", Hex("40 80 00 00 13")},
        {"copy_before_output_start_mid_block", padded(withTail("40 00 00", 16, "61", "80 00 06 40"))},
        {"runs_past_32768_mid_block", padded(withTail("40 FF 80", 9, "00 0F FF 00", ""))},
        {"copy_reaches_one_byte_too_far_back", Hex("40 40 00 61 00 20")},
        {"copy_item_cut_off", Hex("40 80 00 01")},
        {"run_item_cut_off", Hex("40 80 00 00 00 04")},
        {"run_item_cut_to_its_marker", Hex("40 80 00 00")},
        {"control_word_cut_off", withTail("40 00 00", 16, "61", "00")},
        {"control_word_with_nothing_after_it", withTail("40 00 00", 16, "61", "00 00")},
        {"runs_past_32768", withTail("40 FF 80", 9, "00 0F FF 00", "")},
        {"literal_after_a_full_block", withTail("40 FF 00", 8, "00 0F F0 07", "00 00 61")},
        {"copy_after_a_full_block", withTail("40 FF 80", 8, "00 0F F0 07", "00 10")},
        {"stored_block_longer_than_32768", withTail("80", 32769, "55", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        EXPECT_TRUE(Decode(c.block, compression::lzrw1kh::kMaxBlockSize, out).malformed);
        EXPECT_TRUE(Decode(c.block, compression::lzrw1kh::kBufferSize, out).malformed);
    }
}

TEST(Lzrw1KHBlock, OutputBeyondTheDestinationIsReported) {
    Bytes block = Encode(Bytes(100, 'z'));
    Bytes out;
    EXPECT_TRUE(Decode(block, 99, out).malformed);
    ASSERT_FALSE(Decode(block, 100, out).malformed);
    EXPECT_EQ(out, Bytes(100, 'z'));
    // Four literals that fit a 4-byte destination, with enough block left
    // behind them to tempt a 16-byte move, then copies that do not fit.
    Bytes tight = Hex("40 0F FF 61 62 63 64");
    for (int i = 0; i < 8; ++i) tight.insert(tight.end(), {0x00, 0x10});
    for (std::size_t capacity : {4u, 5u, 23u}) {
        SCOPED_TRACE(capacity);
        EXPECT_TRUE(Decode(tight, capacity, out).malformed);
    }
    ASSERT_FALSE(Decode(tight, 28, out).malformed);
    Bytes expected = testdata::Text("abc");
    expected.insert(expected.end(), 25, 'd');
    EXPECT_EQ(out, expected);
}

struct Generator {
    const char* name;
    Bytes (*make)(std::size_t n, std::uint64_t key);
};

const Generator kGenerators[] = {
    {"random", [](std::size_t n, std::uint64_t key) { return testdata::Random(n, key); }},
    {"structured", [](std::size_t n, std::uint64_t key) { return testdata::Structured(n, key); }},
    {"zeros", [](std::size_t n, std::uint64_t) { return testdata::Zeros(n); }},
};

// Round trips around the block boundaries; each also checks the encoder
// against the reference transcription, and that encoding is repeatable.
TEST(Lzrw1KHBlock, RoundTripsAtBoundarySizes) {
    const std::uint64_t key = std::random_device{}();
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 17u, 4095u, 4096u, 4097u, 32767u, 32768u}) {
        for (const Generator& g : kGenerators) {
            SCOPED_TRACE(std::string(g.name) + " n=" + std::to_string(n) + " rng key=" + std::to_string(key));
            Bytes src = g.make(n, key + n);
            Bytes encoded = Encode(src);
            EXPECT_EQ(encoded, reference::CompressBlock(src));
            EXPECT_EQ(Encode(src), encoded);
            Bytes decoded;
            ASSERT_FALSE(Decode(encoded, n, decoded).malformed) << "exact-size destination";
            EXPECT_EQ(decoded, src);
            ASSERT_FALSE(Decode(encoded, compression::lzrw1kh::kBufferSize, decoded).malformed);
            EXPECT_EQ(decoded, src);
        }
    }
}

// Many small and odd-sized inputs of every kind: catches shortcuts in the
// encoder's fast paths (near the block end, runs just below 16, long copies).
TEST(Lzrw1KHBlock, AgreesWithReferenceOnManyInputs) {
    const std::uint64_t key = std::random_device{}();
    std::mt19937_64 rng(key);
    for (int i = 0; i < 400; ++i) {
        std::size_t n = rng() % 3000;
        const Generator& g = kGenerators[rng() % 3];
        Bytes src = g.make(n, rng());
        // Sprinkle runs of lengths near the thresholds into some inputs.
        if (n > 40 && i % 2) {
            std::size_t at = rng() % (n - 20);
            std::fill_n(src.begin() + static_cast<long>(at), 14 + rng() % 5, static_cast<std::uint8_t>(rng()));
        }
        SCOPED_TRACE(std::string(g.name) + " case " + std::to_string(i) + " rng key=" + std::to_string(key));
        Bytes encoded = Encode(src);
        ASSERT_EQ(encoded, reference::CompressBlock(src));
        Bytes decoded;
        ASSERT_FALSE(Decode(encoded, n, decoded).malformed);
        ASSERT_EQ(decoded, src);
    }
}

// Incompressible bytes that bring the output near the input's length just
// as copies begin, at every such length: the encoder writes no further than
// the documented n + 6 (the canary of Encode) and gives the reference's block.
TEST(Lzrw1KHBlock, StaysWithinItsDestinationWhenTheOutputNearlyFills) {
    for (std::size_t n : {100u, 1000u, 3000u}) {
        for (std::size_t random = n * 3 / 4; random < n; ++random) {
            SCOPED_TRACE("n=" + std::to_string(n) + " random=" + std::to_string(random));
            Bytes src = testdata::Random(random, n + random);
            for (std::size_t k = random; k < n; ++k)
                src.push_back(static_cast<std::uint8_t>((k - random) % 16 < 8 ? 'a' + k % 3 : 'q'));
            ASSERT_EQ(Encode(src), reference::CompressBlock(src));
        }
    }
}

}  // namespace
