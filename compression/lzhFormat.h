// SPDX-License-Identifier: MIT
// Constants of the LZH bit stream: the ring buffer and match limits, the
// adaptive Huffman tree's sizes, and the fixed prefix code of the match
// offsets' upper 6 bits. Encoder and decoder both take them from here, so the
// two sides cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace compression::lzh {

// LZSS window.
constexpr unsigned RING_SIZE = 4096;      // every ring position is taken modulo this
constexpr unsigned RING_MASK = RING_SIZE - 1;
constexpr unsigned MAX_MATCH = 60;        // look-ahead length and longest match
constexpr unsigned MATCH_THRESHOLD = 2;   // matches of this length or less go out as literals
constexpr unsigned START_POS = RING_SIZE - MAX_MATCH;  // 4036: ring position of the first byte
constexpr std::uint8_t RING_FILL = 0x20;  // ring positions 0 .. START_POS-1 start as spaces

// Adaptive Huffman code over the literals and match lengths.
constexpr unsigned LITERAL_COUNT = 256;
constexpr unsigned SYMBOL_COUNT = LITERAL_COUNT + MAX_MATCH - MATCH_THRESHOLD;  // 314
constexpr unsigned NODE_COUNT = 2 * SYMBOL_COUNT - 1;                           // 627
constexpr unsigned ROOT_NODE = NODE_COUNT - 1;                                  // 626
constexpr unsigned MAX_FREQ = 0x8000;  // root frequency at which the tree is rebuilt
// Symbol of a match of length n is n + LENGTH_SYMBOL_BIAS (256 .. 313 for 3 .. 60).
constexpr unsigned LENGTH_SYMBOL_BIAS = LITERAL_COUNT - (MATCH_THRESHOLD + 1);  // 253

// Match trees: node links use NO_NODE for "none"; the roots of the 256 trees
// hang at MatchRight[TREE_ROOT_BASE + first byte].
constexpr unsigned NO_NODE = RING_SIZE;             // 4096
constexpr unsigned TREE_ROOT_BASE = RING_SIZE + 1;  // 4097
constexpr unsigned TREE_SLOTS = TREE_ROOT_BASE + 256;  // 4353

// Offsets: ((r - p) mod RING_SIZE) - 1, sent as a prefix code of offset >> 6
// and then the low OFFSET_RAW_BITS bits.
constexpr unsigned OFFSET_RAW_BITS = 6;
constexpr unsigned OFFSET_HIGH_VALUES = RING_SIZE >> OFFSET_RAW_BITS;  // 64

// The prefix code of the offset's upper 6 bits: a canonical code given by how
// many values take each code length (3 .. 8 bits).
struct OffsetCodeRow {
    unsigned length;
    unsigned values;
};
constexpr std::array<OffsetCodeRow, 6> kOffsetCodeRows{{
    {3, 1}, {4, 3}, {5, 8}, {6, 12}, {7, 24}, {8, 16}}};
constexpr unsigned OFFSET_CODE_MAX_BITS = 8;

// Encoder side: per upper value u, its code length and code (right-aligned).
struct OffsetEncodeTable {
    std::array<std::uint8_t, OFFSET_HIGH_VALUES> length{};
    std::array<std::uint8_t, OFFSET_HIGH_VALUES> code{};
};

constexpr OffsetEncodeTable MakeOffsetEncodeTable() {
    OffsetEncodeTable t;
    unsigned u = 0;
    unsigned code = 0;
    unsigned previousLength = kOffsetCodeRows[0].length;
    for (const OffsetCodeRow& row : kOffsetCodeRows) {
        code <<= (row.length - previousLength);  // first code of a row: last + 1, then a 0 bit
        previousLength = row.length;
        for (unsigned k = 0; k < row.values; ++k, ++u, ++code) {
            t.length[u] = static_cast<std::uint8_t>(row.length);
            t.code[u] = static_cast<std::uint8_t>(code);
        }
    }
    return t;
}

// Decoder side: indexed by the next 8 stream bits, the u whose code begins
// them and that code's length.
struct OffsetDecodeTable {
    std::array<std::uint8_t, 256> high{};
    std::array<std::uint8_t, 256> length{};
};

constexpr OffsetDecodeTable MakeOffsetDecodeTable() {
    const OffsetEncodeTable enc = MakeOffsetEncodeTable();
    OffsetDecodeTable t;
    for (unsigned u = 0; u < OFFSET_HIGH_VALUES; ++u) {
        const unsigned free = OFFSET_CODE_MAX_BITS - enc.length[u];
        const unsigned first = static_cast<unsigned>(enc.code[u]) << free;
        for (unsigned b = first; b < first + (1u << free); ++b) {
            t.high[b] = static_cast<std::uint8_t>(u);
            t.length[b] = enc.length[u];
        }
    }
    return t;
}

inline constexpr OffsetEncodeTable kOffsetEncode = MakeOffsetEncodeTable();
inline constexpr OffsetDecodeTable kOffsetDecode = MakeOffsetDecodeTable();

// The rows cover exactly the 64 upper values, and the code is complete.
static_assert([] {
    unsigned n = 0;
    for (const OffsetCodeRow& row : kOffsetCodeRows) n += row.values;
    return n == OFFSET_HIGH_VALUES;
}());
static_assert(kOffsetEncode.code[OFFSET_HIGH_VALUES - 1] == 0xFF &&
              kOffsetEncode.length[OFFSET_HIGH_VALUES - 1] == 8);
static_assert(kOffsetEncode.code[1] == 0b0010 && kOffsetEncode.code[4] == 0b01010 &&
              kOffsetEncode.code[12] == 0b100100 && kOffsetEncode.code[24] == 0b1100000 &&
              kOffsetEncode.code[48] == 0b11110000);

}  // namespace compression::lzh
