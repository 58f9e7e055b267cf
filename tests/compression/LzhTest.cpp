// SPDX-License-Identifier: MIT
// Tests of the LZH codec: the published stream examples byte for byte, round
// trips at the lengths where the look-ahead, the ring's end and the model's
// first rebuild come into play, long Huffman paths, and the decoder's
// behaviour on streams that end early or are damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compression/lzh.h"
#include "fuzz/lzh/ByteCallbacks.h"
#include "fuzz/lzh/PlainDecoder.h"
#include "tests/compression/TestData.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using compression::LzhDecode;
using compression::LzhEncode;
namespace lzh = compression::lzh;

// Read callback over a byte vector; counts the calls made after the end.
struct VectorSource {
    const Bytes& data;
    std::size_t pos = 0;
    int callsAfterEnd = 0;
    void operator()(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
        EXPECT_EQ(count, 1);
        if (pos >= data.size()) {
            ++callsAfterEnd;
            actual = 0;
            return;
        }
        *buffer = data[pos++];
        actual = 1;
    }
};

struct VectorSink {
    Bytes data;
    void operator()(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t&) {
        EXPECT_EQ(count, 1);
        data.push_back(*buffer);
    }
};

Bytes Encode(const Bytes& input) {
    VectorSource source{input};
    VectorSink sink;
    LzhEncode(source, sink);
    return sink.data;
}

// Decodes a stream that must last to the size (every encoded stream does).
Bytes Decode(const Bytes& stream, std::int32_t size) {
    VectorSource source{stream};
    VectorSink sink;
    EXPECT_TRUE(LzhDecode(size, source, sink)) << "the stream ran out";
    return sink.data;
}

Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes RandomBytes(std::size_t n, std::uint32_t key) {
    std::mt19937 rng(key);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

std::string Hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (auto x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    return s;
}

void ExpectRoundTrip(const Bytes& input, const std::string& what) {
    const Bytes stream = Encode(input);
    const Bytes back = Decode(stream, static_cast<std::int32_t>(input.size()));
    ASSERT_EQ(back.size(), input.size()) << what;
    EXPECT_TRUE(back == input) << what;
}

TEST(LzhStream, PublishedExamples) {
    struct Case {
        std::string input;
        Bytes stream;
    };
    const std::string abc4 = "abcabcabcabc";
    const Case cases[] = {
        {"", {}},
        {"a", {0xF6, 0x80}},
        {"abc", {0xF6, 0xFB, 0xBD, 0xE0}},
        {abc4, {0xF6, 0xFB, 0xBD, 0xF2, 0x40, 0x20}},
        {"abab", {0xF6, 0xFB, 0xB1, 0x71, 0x00}},
        {"aaaa", {0xF6, 0xC6, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        const Bytes input = FromString(c.input);
        EXPECT_EQ(Hex(Encode(input)), Hex(c.stream)) << "input \"" << c.input << "\"";
        EXPECT_EQ(Decode(c.stream, static_cast<std::int32_t>(input.size())), input)
            << "input \"" << c.input << "\"";
    }
}

TEST(LzhStream, RoundTripsAtLookAheadAndRingBoundaries) {
    const std::uint32_t key = testdata::TestKey();
    for (std::size_t n : {1u, 2u, 3u, 59u, 60u, 61u, 118u, 119u, 120u, 4095u, 4096u, 4097u}) {
        ExpectRoundTrip(RandomBytes(n, key + static_cast<std::uint32_t>(n)),
                        "random, n=" + std::to_string(n) + " rng key " + std::to_string(key));
        // Few distinct bytes: many matches, many reaching into the look-ahead.
        Bytes text(n);
        std::mt19937 rng(key ^ static_cast<std::uint32_t>(n));
        for (auto& x : text) x = static_cast<std::uint8_t>('a' + rng() % 3);
        ExpectRoundTrip(text, "3 letters, n=" + std::to_string(n) + " rng key " + std::to_string(key));
        ExpectRoundTrip(Bytes(n, 0), "zeros, n=" + std::to_string(n));
        ExpectRoundTrip(Bytes(n, ' '), "spaces, n=" + std::to_string(n));
    }
}

// Counts tokens by decoding symbol by symbol with a mirrored model.
struct TokenCount {
    int literals = 0;
    std::vector<std::pair<unsigned, unsigned>> matches;  // length, offset
};

TokenCount CountTokens(const Bytes& stream, std::int32_t size) {
    VectorSource source{stream};
    lzh::HuffmanModel model;
    model.StartModel();
    lzh::BitReader<VectorSource> in(source);
    TokenCount t;
    std::int64_t count = 0;
    while (count < size) {
        const unsigned symbol = lzh::DecodeSymbol(model, in);
        if (symbol < lzh::LITERAL_COUNT) {
            ++t.literals;
            ++count;
        } else {
            const unsigned length = symbol - lzh::LENGTH_SYMBOL_BIAS;
            t.matches.emplace_back(length, lzh::DecodeOffset(in));
            count += length;
        }
    }
    return t;
}

// Ten spaces come out as one match token of length 10 taken from the spaces
// the ring starts with; which offset depends on the tree walk.
TEST(LzhStream, SpacesMatchTheInitialRing) {
    const Bytes input(10, ' ');
    const Bytes stream = Encode(input);
    const TokenCount t = CountTokens(stream, 10);
    EXPECT_EQ(t.literals, 0);
    ASSERT_EQ(t.matches.size(), 1u);
    EXPECT_EQ(t.matches[0].first, 10u);
    EXPECT_EQ(Decode(stream, 10), input);
    EXPECT_EQ(stream, Encode(input)) << "short inputs must give reproducible streams";
}

// A random block in which nothing can be coded as a match until it repeats:
// no 3-byte string occurs twice in the spaces the ring starts with, the block
// and the first two bytes of its repeat. That covers a block ending in a
// space, which would match the ring's last space followed by the block.
Bytes BlockWithoutRepeats(std::size_t n, std::mt19937& rng) {
    for (;;) {
        Bytes b(n);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        Bytes seen_as_input{' ', ' '};
        seen_as_input.insert(seen_as_input.end(), b.begin(), b.end());
        seen_as_input.insert(seen_as_input.end(), b.begin(), b.begin() + 2);
        std::vector<bool> seen(1u << 24);
        seen[0x202020] = true;
        bool clean = true;
        for (std::size_t i = 0; clean && i + 2 < seen_as_input.size(); ++i) {
            const unsigned tri = (seen_as_input[i] << 16) | (seen_as_input[i + 1] << 8) | seen_as_input[i + 2];
            clean = !seen[tri];
            seen[tri] = true;
        }
        if (clean) return b;
    }
}

TEST(LzhStream, RepeatWithinAndBeyondTheWindow) {
    const std::uint32_t key = testdata::TestKey();
    std::mt19937 rng(key);
    for (std::size_t n : {4036u, 4037u}) {
        const Bytes block = BlockWithoutRepeats(n, rng);
        Bytes input = block;
        input.insert(input.end(), block.begin(), block.end());
        const Bytes stream = Encode(input);
        ASSERT_EQ(Decode(stream, static_cast<std::int32_t>(input.size())), input) << "rng key " << key;
        const TokenCount t = CountTokens(stream, static_cast<std::int32_t>(input.size()));
        if (n == 4036) {
            EXPECT_EQ(t.literals, 4036) << "rng key " << key;
            ASSERT_EQ(t.matches.size(), 68u) << "rng key " << key;
            for (std::size_t i = 0; i < 67; ++i) EXPECT_EQ(t.matches[i], std::make_pair(60u, 4035u));
            EXPECT_EQ(t.matches[67], std::make_pair(16u, 4035u));
        } else {
            EXPECT_EQ(t.literals, 2 * 4037) << "the repeat lies out of reach; rng key " << key;
        }
    }
}

// More than 32455 symbols: the model is rebuilt in the encoder and decoder alike.
TEST(LzhStream, RoundTripAcrossModelRebuilds) {
    const std::uint32_t key = testdata::TestKey();
    std::mt19937 rng(key);
    Bytes input(200000);
    // Skewed random letters: mostly literals, with some short matches.
    for (auto& x : input) x = static_cast<std::uint8_t>('a' + std::min<unsigned>(rng() % 40, rng() % 40));
    const Bytes stream = Encode(input);
    const TokenCount t = CountTokens(stream, static_cast<std::int32_t>(input.size()));
    ASSERT_GT(t.literals + static_cast<int>(t.matches.size()), 2 * 32455) << "rng key " << key;
    EXPECT_EQ(Decode(stream, static_cast<std::int32_t>(input.size())), input) << "rng key " << key;
}

// Symbols with Fibonacci frequencies, most frequent first, push leaves deep:
// deeper than 16 edges, and as deep as a young model's paths go (decoded one
// bit per level from a single refill); such paths must still travel through
// the writer and come back.
TEST(LzhModel, DeepPaths) {
    struct Case {
        unsigned weightCount;
        bool young;            // whether the model is still young at the end
        unsigned minDeepest;   // how deep the deepest path sent must be
    };
    for (const Case& c : {Case{21, false, 17}, Case{16, true, 12}}) {
        std::vector<unsigned> weights;
        for (unsigned a = 1, b = 1; weights.size() < c.weightCount;) {
            weights.push_back(a);
            b = a + b;
            a = b - a;
        }
        std::vector<unsigned> symbols;
        for (std::size_t i = weights.size(); i-- > 0;) symbols.insert(symbols.end(), weights[i], 200 + i);
        if (!c.young) {
            for (unsigned s = 0; s < lzh::SYMBOL_COUNT; ++s) symbols.push_back(s);  // every leaf once, deep ones too
        }
        ASSERT_LT(symbols.size() + lzh::SYMBOL_COUNT, lzh::MAX_FREQ) << "stays below a rebuild";

        lzh::HuffmanModel encodeModel;
        encodeModel.StartModel();
        VectorSink sink;
        lzh::BitWriter<VectorSink> out(sink);
        unsigned deepest = 0;
        for (unsigned s : symbols) {
            deepest = std::max(deepest, encodeModel.Depth(s));
            lzh::EncodeSymbol(encodeModel, out, s);
        }
        out.FlushBits();
        EXPECT_GE(deepest, c.minDeepest) << c.weightCount << " weights, deepest path " << deepest;
        EXPECT_EQ(encodeModel.Young(), c.young) << c.weightCount << " weights";

        lzh::HuffmanModel decodeModel;
        decodeModel.StartModel();
        VectorSource source{sink.data};
        lzh::BitReader<VectorSource> in(source);
        for (unsigned s : symbols) ASSERT_EQ(lzh::DecodeSymbol(decodeModel, in), s) << c.weightCount << " weights";
    }
}

// Checks the sibling property and that every link points back.
void ExpectConsistentTree(const lzh::HuffmanModel& m) {
    for (unsigned i = 0; i + 1 < lzh::NODE_COUNT; ++i) ASSERT_LE(m.HuffFreq[i], m.HuffFreq[i + 1]) << i;
    for (unsigned i = lzh::SYMBOL_COUNT; i < lzh::NODE_COUNT; ++i) {
        const unsigned c = m.HuffChild[i];
        if (c >= lzh::NODE_COUNT) {
            ASSERT_EQ(m.HuffParent[c], i);
        } else {
            ASSERT_EQ(c % 2, 0u);
            ASSERT_EQ(m.HuffParent[c], i);
            ASSERT_EQ(m.HuffParent[c + 1], i);
            ASSERT_EQ(m.HuffFreq[i], m.HuffFreq[c] + m.HuffFreq[c + 1]);
        }
    }
}

// The root starts at 314 and counts every symbol; the update that finds it
// at 0x8000 (the 32455th) first halves the counts and rebuilds the tree.
TEST(LzhModel, RebuildsAtTheStartOfThe32455thUpdate) {
    lzh::HuffmanModel m;
    m.StartModel();
    ExpectConsistentTree(m);
    for (unsigned k = 0; k < 32454; ++k) m.UpdateModel(k % 7 == 0 ? 300 : 'a');
    EXPECT_EQ(m.HuffFreq[lzh::ROOT_NODE], lzh::MAX_FREQ);
    ExpectConsistentTree(m);
    m.UpdateModel('a');
    // Before the rebuild 'a' stood at 1 + 27817 and symbol 300 at 1 + 4637;
    // each halves rounding up, the 312 others stay at 1; then 'a' gets its 1.
    EXPECT_EQ(m.HuffFreq[lzh::ROOT_NODE], (27818 + 1) / 2 + (4638 + 1) / 2 + 312 + 1);
    EXPECT_EQ(m.HuffFreq[m.Leaf('a')], (27818 + 1) / 2 + 1);
    ExpectConsistentTree(m);
}

// The decoder's tables follow the tree through every kind of move: skewed
// and uniform symbol runs (few and many swaps, at the leaves and above), the
// end of youth and rebuilds. While young, Last[v] is the last node counted
// v or less (for v below the root's count); then the two-level look-ups and
// grandparent links are right.
TEST(LzhModel, DecoderTablesStayInStepWithTheTree) {
    std::mt19937 rng(7);
    lzh::HuffmanModel m;
    m.StartModel();
    for (unsigned k = 0; k < 100000; ++k) {
        // Runs of 500 updates for the first 4000, of 5000 after.
        const unsigned run = (k < 4000 ? k / 500 : k / 5000) % 3;
        const unsigned uniform = rng() % lzh::SYMBOL_COUNT;
        m.UpdateDecoding(run == 0 ? std::min(rng() % 300, rng() % 300) : run == 1 ? uniform : uniform % 5);
        if (k % (m.Young() ? 97 : 997) != 0) continue;
        ExpectConsistentTree(m);
        if (m.Young()) {
            for (unsigned v = m.HuffFreq[0]; v < m.HuffFreq[lzh::ROOT_NODE]; ++v) {
                const auto last = std::upper_bound(m.HuffFreq, m.HuffFreq + lzh::NODE_COUNT, v) - m.HuffFreq - 1;
                ASSERT_EQ(m.Last[v], last) << "update " << k << " count " << v;
            }
            continue;
        }
        for (unsigned node = 0; node < lzh::NODE_COUNT; ++node) {
            const unsigned c = m.HuffChild[node];
            for (unsigned b = 0; b < 2; ++b) {
                const unsigned expected = c >= lzh::NODE_COUNT                  ? m.LeafMark(node, 1)
                                          : m.HuffChild[c + b] >= lzh::NODE_COUNT ? m.LeafMark(c + b, 0)
                                                                                  : 2 * m.HuffChild[c + b];
                ASSERT_EQ(m.Jump[2 * node + b], expected) << "update " << k << " node " << node;
            }
            if (node != lzh::ROOT_NODE) {
                ASSERT_EQ(m.GrandParent[node], m.HuffParent[m.HuffParent[node]]) << "update " << k << " node " << node;
            }
        }
    }
}

TEST(LzhModel, OffsetCodeRoundTripsEveryOffset) {
    VectorSink sink;
    lzh::BitWriter<VectorSink> out(sink);
    for (unsigned offset = 0; offset < lzh::RING_SIZE; ++offset) lzh::EncodeOffset(out, offset);
    out.FlushBits();
    VectorSource source{sink.data};
    lzh::BitReader<VectorSource> in(source);
    for (unsigned offset = 0; offset < lzh::RING_SIZE; ++offset) ASSERT_EQ(lzh::DecodeOffset(in), offset);
}

TEST(LzhDecodeLimits, SizeZeroOrLessReadsAndWritesNothing) {
    for (std::int32_t size : {0, -1, INT32_MIN}) {
        const Bytes stream{0xFF, 0xFF};
        VectorSource source{stream};
        VectorSink sink;
        LzhDecode(size, source, sink);
        EXPECT_EQ(source.pos, 0u);
        EXPECT_TRUE(sink.data.empty());
    }
}

// An empty stream reads as 0 bits: one byte is 74 (the leaf eight 0 bits
// reach in the starting tree); the second token is a 60-byte match, which is
// copied whole past the size.
TEST(LzhDecodeLimits, EmptyStreamReadsAsZeroBits) {
    EXPECT_EQ(Decode({}, 1), Bytes{0x74});
    const Bytes two = Decode({}, 2);
    EXPECT_EQ(two.size(), 61u);
    EXPECT_EQ(two[0], 0x74);
}

// Past the end the reader hands out 0 bits for 8 bytes; the 65th such bit
// counts as an overrun, which the next refill turns into StreamOverrun.
TEST(LzhDecodeLimits, ReaderAllowsEightBytesPastTheEnd) {
    for (const Bytes& stream : {Bytes{}, Bytes{0xA5, 0x5A, 0xFF}}) {
        VectorSource source{stream};
        lzh::BitReader<VectorSource> in(source);
        const unsigned allowed = 8 * static_cast<unsigned>(stream.size()) + 64;
        for (unsigned k = 0; k < allowed; ++k) in.ReadBit();
        EXPECT_FALSE(in.Overrun()) << stream.size();
        in.ReadBit();
        EXPECT_TRUE(in.Overrun()) << stream.size();
        in.Skip(in.InBitCount);
        EXPECT_THROW(in.ReadBit(), lzh::StreamOverrun) << stream.size();
    }
}

constexpr int kMaxCallsPastEnd = 2 * lzh::MAX_BYTES_PAST_END + 1;

// n letters of 20, the first ones more often: a text that codes well.
Bytes Letters(std::mt19937& rng, std::size_t n) {
    Bytes text(n);
    for (auto& x : text) x = static_cast<std::uint8_t>('a' + std::min<unsigned>(rng() % 20, rng() % 20));
    return text;
}

// A stream to decode and the size to decode it to.
struct StreamCase {
    Bytes stream;
    std::int32_t size;
};

// A stream that runs out stops the decoder at once with false: an empty
// stream claiming 200 MiB, and encoded streams cut short, which would
// otherwise go on from 0 bits to the size. At most 17 bytes are asked for
// past the end (8 allowed, up to 8 more in the buffer, and the one refused),
// and only a few tokens come out after the last real bit.
TEST(LzhDecodeLimits, StreamThatRunsOutStopsAtOnce) {
    const std::uint32_t key = testdata::TestKey();
    std::mt19937 rng(key);
    const Bytes text = Letters(rng, 60000);
    const Bytes stream = Encode(text);
    const StreamCase cases[] = {
        {{}, 200 << 20},
        {Bytes(stream.begin(), stream.begin() + stream.size() / 2), static_cast<std::int32_t>(text.size())},
        {Bytes(stream.begin(), stream.end() - 3000), static_cast<std::int32_t>(text.size())},
    };
    for (const StreamCase& c : cases) {
        VectorSource source{c.stream};
        VectorSink sink;
        EXPECT_FALSE(LzhDecode(c.size, source, sink)) << c.stream.size() << " rng key " << key;
        EXPECT_LE(source.callsAfterEnd, kMaxCallsPastEnd);
        EXPECT_LT(sink.data.size(), static_cast<std::size_t>(c.size));
        // Every token takes at least one bit.
        EXPECT_LE(sink.data.size(), (8 * c.stream.size() + 64) * lzh::MAX_MATCH);
    }
}

// Random streams of random sizes: the decoder must stay inside its tables
// (the sanitizer build checks that) and stop within one match of the size,
// or earlier when the stream runs out.
TEST(LzhDecodeLimits, RandomStreamsStayInBounds) {
    const std::uint32_t key = testdata::TestKey();
    std::mt19937 rng(key);
    for (int round = 0; round < 200; ++round) {
        const Bytes stream = RandomBytes(rng() % 300, rng());
        const std::int32_t size = static_cast<std::int32_t>(rng() % 5000);
        VectorSource source{stream};
        VectorSink sink;
        const bool lasted = LzhDecode(size, source, sink);
        const std::size_t out = sink.data.size();
        if (lasted) {
            ASSERT_GE(out, static_cast<std::size_t>(size)) << "rng key " << key;
        }
        ASSERT_LE(out, static_cast<std::size_t>(size) + lzh::MAX_MATCH - 1) << "rng key " << key;
        ASSERT_LE(source.callsAfterEnd, kMaxCallsPastEnd) << "rng key " << key;
    }
}

// Callbacks that move several bytes per call (and are sometimes given fewer
// than they ask for) must see the decoder reach the same outcome with the
// same bytes: whole streams, streams cut short, and random ones.
TEST(LzhDecodeLimits, CallbacksMovingSeveralBytesGiveTheSameOutcome) {
    const std::uint32_t key = testdata::TestKey();
    std::mt19937 rng(key);
    const Bytes text = Letters(rng, 70000);
    const Bytes stream = Encode(text);
    std::vector<StreamCase> cases = {
        {stream, static_cast<std::int32_t>(text.size())},
        {Bytes(stream.begin(), stream.end() - 2000), static_cast<std::int32_t>(text.size())},
        {{}, 2},
        {{}, 1 << 20},
    };
    for (int round = 0; round < 50; ++round)
        cases.push_back({RandomBytes(rng() % 300, rng()), static_cast<std::int32_t>(rng() % 9000)});
    for (const StreamCase& c : cases) {
        VectorSource source{c.stream};
        VectorSink sink;
        const bool lasted = LzhDecode(c.size, source, sink);
        lzhfuzz::RunSource runs{c.stream.data(), c.stream.size()};
        lzhfuzz::RunSink runSink;
        ASSERT_EQ(LzhDecode(c.size, runs, runSink), lasted) << c.stream.size() << " rng key " << key;
        ASSERT_TRUE(runSink.bytes == sink.data) << c.stream.size() << " rng key " << key;
    }
}

// Trees handed back and forth between two structures at many points, as the
// parallel search does at its checkpoints, go on finding exactly the matches
// of one structure that holds every tree.
TEST(LzhMatchTrees, MovedTreesFindTheSameMatches) {
    using lzh::MatchTrees;
    const std::uint32_t key = testdata::TestKey();
    std::mt19937 rng(key);
    // A small alphabet with copied runs: deep trees, and full-length matches
    // that replace nodes.
    Bytes input;
    while (input.size() < 30000) {
        if (input.size() > 200 && rng() % 4 == 0) {
            const std::size_t from = input.size() - 1 - rng() % 200;
            for (std::size_t k = 0, n = 1 + rng() % 90; k < n; ++k) input.push_back(input[from + k]);
        } else {
            input.push_back(static_cast<std::uint8_t>(' ' + std::min(rng() % 12, rng() % 12)));
        }
    }
    const auto all = std::make_unique<MatchTrees>();
    const auto a = std::make_unique<MatchTrees>();
    const auto b = std::make_unique<MatchTrees>();
    MatchTrees* const both[] = {a.get(), b.get()};
    std::array<std::uint8_t, 256> holder{};  // 0: a, 1: b
    for (MatchTrees* t : {all.get(), a.get(), b.get()}) {
        t->InitMatchTree();
        for (unsigned k = 0; k < lzh::MAX_MATCH; ++k) t->Store(lzh::START_POS + k, input[k]);
    }
    for (unsigned i = 1; i <= lzh::MAX_MATCH; ++i) {
        all->InsertPosition(lzh::START_POS - i);
        a->InsertPosition(lzh::START_POS - i);
    }
    const std::size_t n = input.size();
    for (std::size_t j = 0; j < n; ++j) {
        if (j > 0) {
            const unsigned s = static_cast<unsigned>(j - 1) & lzh::RING_MASK;
            for (MatchTrees* t : {all.get(), a.get(), b.get()}) {
                t->RemovePosition(s);
                if (j + lzh::MAX_MATCH - 1 < n) t->Store(s, input[j + lzh::MAX_MATCH - 1]);
            }
        }
        const unsigned r = static_cast<unsigned>(lzh::START_POS + j) & lzh::RING_MASK;
        all->InsertPosition(r);
        MatchTrees& owner = *both[holder[input[j]]];
        owner.InsertPosition(r);
        ASSERT_EQ(owner.MatchLength, all->MatchLength) << "j=" << j << " rng key " << key;
        if (all->MatchLength != 0) {
            ASSERT_EQ(owner.MatchOffset, all->MatchOffset) << "j=" << j << " rng key " << key;
        }
        if (rng() % 50 == 0) {
            for (unsigned k = 0; k < 4; ++k) {
                const unsigned c = ' ' + rng() % 12;
                both[holder[c]]->MoveTree(c, *both[1 - holder[c]]);
                holder[c] = static_cast<std::uint8_t>(1 - holder[c]);
            }
        }
    }
}

// The decoder copies matches several bytes at a time and walks the tree two
// levels at a time; a plain decoder must see the same bytes. Random streams
// give matches at every distance, crossing the ring's end on either side;
// encoded runs and short periods give matches that overlap their own output.
TEST(LzhDecodeLimits, AgreesWithAPlainDecoder) {
    const std::uint32_t key = testdata::TestKey();
    std::mt19937 rng(key);
    std::vector<StreamCase> cases;
    for (int round = 0; round < 60; ++round)
        cases.push_back({RandomBytes(rng() % 3000, rng()), static_cast<std::int32_t>(rng() % 24000)});
    for (unsigned period : {1u, 2u, 7u, 15u, 16u, 17u, 31u, 4000u, 4095u, 4096u}) {
        Bytes text = Letters(rng, 30000);
        for (std::size_t k = period; k < text.size(); ++k)
            if (rng() % 64 != 0) text[k] = text[k - period];
        cases.push_back({Encode(text), static_cast<std::int32_t>(text.size())});
    }
    for (const StreamCase& c : cases) {
        VectorSource source{c.stream};
        VectorSink sink;
        const bool lasted = LzhDecode(c.size, source, sink);
        ASSERT_TRUE(lzhfuzz::AgreesWithPlainDecoder(c.stream.data(), c.stream.size(), c.size, lasted, sink.data))
            << c.stream.size() << " bytes for " << c.size << ", rng key " << key;
    }
}

// Encodes with the match search on `threads` threads over the given buffer
// sizes; a sample of one byte sends every non-empty input to the workers.
// manyBytes: the input comes several bytes per call, now and then fewer.
Bytes EncodeParallel(const Bytes& input, unsigned threads, const lzh::FinderGeometry& geometry,
                     std::size_t sampleBytes, bool manyBytes = false) {
    VectorSink sink;
    if (manyBytes) {
        lzhfuzz::RunSource source{input.data(), input.size()};
        lzh::EncodeParallel(source, sink, threads, geometry, sampleBytes);
        EXPECT_EQ(source.pos, input.size());
    } else {
        VectorSource source{input};
        lzh::EncodeParallel(source, sink, threads, geometry, sampleBytes);
        EXPECT_EQ(source.pos, input.size());
    }
    return sink.data;
}

// Buffers so small that the workers and the coder wait on each other all the
// time and both circular buffers wrap every few hundred bytes.
constexpr lzh::FinderGeometry kTinyGeometry{128, 64, 16};
// Batches of several work lists each, the last one cut short, and an input
// buffer in which the ring's stores mostly come eight bytes at a time.
constexpr lzh::FinderGeometry kListsGeometry{4096, 1024, 300};

// The stream must not depend on how the trees are split between threads.
TEST(LzhParallel, StreamIsTheSameForEveryThreadCount) {
    const std::uint32_t key = testdata::TestKey();
    std::mt19937 rng(key);
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (std::size_t n : {1u, 2u, 59u, 60u, 61u, 120u, 4095u, 4097u, 20000u}) {
        const std::string size = " n=" + std::to_string(n);
        inputs.emplace_back("random" + size, RandomBytes(n, rng()));
        Bytes letters(n);
        for (auto& x : letters) x = static_cast<std::uint8_t>('a' + std::min<unsigned>(rng() % 9, rng() % 9));
        inputs.emplace_back("letters" + size, letters);
        inputs.emplace_back("zeros" + size, Bytes(n, 0));
        inputs.emplace_back("spaces" + size, Bytes(n, ' '));
    }
    for (const auto& [what, input] : inputs) {
        const Bytes serial = Encode(input);
        for (unsigned threads : {2u, 3u, 7u}) {
            const std::string label = what + " threads=" + std::to_string(threads) + " rng key " + std::to_string(key);
            ASSERT_EQ(EncodeParallel(input, threads, kTinyGeometry, 1), serial) << label;
            ASSERT_EQ(EncodeParallel(input, threads, kListsGeometry, 1), serial) << label << " longer batches";
        }
        ASSERT_EQ(EncodeParallel(input, 2, kTinyGeometry, 1, true), serial) << what << " read in runs";
    }
}

// Real buffer sizes, through the public entry, on an input that wraps the
// input buffer; and an input shorter than the sample, coded on one thread.
TEST(LzhParallel, DefaultGeometryMatchesOneThread) {
    const std::uint32_t key = testdata::TestKey();
    std::mt19937 rng(key);
    Bytes input;
    while (input.size() < 600000) {
        // Words from a small vocabulary: many trees in use, long and short matches.
        const unsigned length = 1 + rng() % 8;
        for (unsigned k = 0; k < length; ++k) input.push_back(static_cast<std::uint8_t>('a' + rng() % 26));
        input.push_back(rng() % 10 == 0 ? '\n' : ' ');
    }
    for (std::size_t n : {input.size(), std::size_t{1000}}) {
        const Bytes part(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n));
        VectorSource source{part};
        VectorSink sink;
        LzhEncode(source, sink, 2);
        EXPECT_TRUE(sink.data == Encode(part)) << "n=" << n << " rng key " << key;
    }
}

// A callback that fails while the workers run stops them; nothing hangs.
TEST(LzhParallel, FailingCallbacksStopTheWorkers) {
    const Bytes input = RandomBytes(5000, 7);
    struct Failure {};
    for (std::size_t failAt : {std::size_t{0}, std::size_t{100}, std::size_t{3000}}) {
        std::size_t written = 0;
        VectorSource source{input};
        auto failingSink = [&](const std::uint8_t*, std::uint16_t, std::uint16_t&) {
            if (written++ == failAt) throw Failure{};
        };
        EXPECT_THROW(lzh::EncodeParallel(source, failingSink, 3, kTinyGeometry, 1), Failure);
        std::size_t read = 0;
        auto failingSource = [&](std::uint8_t* b, std::uint16_t, std::uint16_t& actual) {
            if (read == failAt + 1) throw Failure{};
            *b = input[read++];
            actual = 1;
        };
        VectorSink sink;
        EXPECT_THROW(lzh::EncodeParallel(failingSource, sink, 3, kTinyGeometry, 1), Failure);
    }
}

TEST(LzhCallbacks, FunctionWrappersAndThrowingWriterReleaseCleanly) {
    const Bytes input = FromString("abcabcabcabc");
    std::size_t pos = 0;
    Bytes out;
    compression::LzhReadCallback read = [&](std::uint8_t* b, std::uint16_t, std::uint16_t& actual) {
        actual = pos < input.size() ? 1 : 0;
        if (actual) *b = input[pos++];
    };
    compression::LzhWriteCallback write = [&](const std::uint8_t* b, std::uint16_t, std::uint16_t&) {
        out.push_back(*b);
    };
    LzhEncode(read, write);
    EXPECT_EQ(Hex(out), Hex({0xF6, 0xFB, 0xBD, 0xF2, 0x40, 0x20}));

    struct Failure {};
    compression::LzhWriteCallback failing = [](const std::uint8_t*, std::uint16_t, std::uint16_t&) {
        throw Failure{};
    };
    pos = 0;
    EXPECT_THROW(LzhEncode(read, failing), Failure);
    const Bytes stream{0xF6, 0x80};
    std::size_t spos = 0;
    compression::LzhReadCallback readStream = [&](std::uint8_t* b, std::uint16_t, std::uint16_t& actual) {
        actual = spos < stream.size() ? 1 : 0;
        if (actual) *b = stream[spos++];
    };
    EXPECT_THROW(LzhDecode(1, readStream, failing), Failure);
}

}  // namespace
