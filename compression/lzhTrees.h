// SPDX-License-Identifier: MIT
// The LZH encoder's match search: the 4096-byte ring with 256 binary search
// trees over its positions, one per first byte, which give the longest match
// for each inserted position (of equally long ones, the nearest). The
// one-thread encoder keeps one set; the parallel match finder gives each
// thread its own and moves whole trees between them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compression/lzhFormat.h"

namespace compression::lzh {

// Bytes of the encoder's ring: the ring, then MAX_MATCH - 1 bytes repeating
// positions 0 .. MAX_MATCH - 2 so that any 60-byte string lies contiguously.
constexpr std::size_t RING_BUFFER_BYTES = RING_SIZE + MAX_MATCH - 1;  // 4155
// Zeroed slack behind the ring so that 16-byte comparisons may overread.
constexpr std::size_t RING_SLACK = 16;
static_assert(std::endian::native == std::endian::little, "LinkPair puts the left link low");

// The encoder's 256 binary search trees over ring positions (one per first
// byte) and the ring itself. Links of absent children go to the spare slot
// NO_NODE and are never read back.
class MatchTrees {
public:
    // Fills the ring (spaces before START_POS, zeros after) and empties the trees.
    void InitMatchTree();
    // Inserts position r and leaves the longest match for the string at r in
    // MatchLength / MatchOffset (of equally long ones, the nearest). A full
    // MAX_MATCH-byte match replaces the older node by r. Returns the number of
    // nodes compared on the way down, the measure of the insert's cost.
    unsigned InsertPosition(unsigned r);
    // Takes position p out of its tree (nothing when it is in none).
    void RemovePosition(unsigned p);
    // Whether position p is in a tree.
    bool Holds(unsigned p) const { return MatchParent[p] != NO_NODE; }
    // Hands the tree of first byte b, with its nodes, over to `to`, whose ring
    // holds the same bytes and which has no tree b; this one is left without it.
    void MoveTree(unsigned b, MatchTrees& to);

    // Stores an input byte at ring position s, and in its repeat behind the ring.
    void Store(unsigned s, std::uint8_t c) {
        RingBuffer[s] = c;
        if (s < MAX_MATCH - 1) RingBuffer[s + RING_SIZE] = c;
    }

    unsigned MatchLength = 0;
    unsigned MatchOffset = 0;
    std::uint8_t RingBuffer[RING_BUFFER_BYTES + RING_SLACK];

private:
    // Both links of node n in one word: left in the low, right in the high half.
    std::uint32_t LinkPair(unsigned n) const {
        std::uint32_t pair;
        std::memcpy(&pair, Link[n], sizeof pair);
        return pair;
    }
    void ReplaceNode(unsigned p, unsigned r);

    // Link[n][0] is the left and Link[n][1] the right link of node n;
    // Link[TREE_ROOT_BASE + b][1] is the root of the tree for first byte b.
    std::uint16_t Link[TREE_SLOTS][2];
    std::uint16_t MatchParent[NO_NODE + 1];
};

}  // namespace compression::lzh
