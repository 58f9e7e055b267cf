// SPDX-License-Identifier: MIT
// The LZH codec's out-of-line parts: building and rebuilding the adaptive
// Huffman tree, and the wrappers over the std::function callback types (the
// encoder's match trees are in lzhTrees.cpp).
#include "compression/lzh.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace compression {
namespace lzh {

// Every fresh model is the same: it is built once and copied. Jump and
// GrandParent are left out; the decoder makes them when youth ends.
void HuffmanModel::StartModel() {
    static const HuffmanModel kFresh = [] {
        HuffmanModel m;
        m.BuildFresh();
        return m;
    }();
    std::memcpy(HuffFreq, kFresh.HuffFreq, sizeof HuffFreq);
    std::memcpy(HuffParent, kFresh.HuffParent, sizeof HuffParent);
    std::memcpy(HuffChild, kFresh.HuffChild, sizeof HuffChild);
    std::memcpy(Last, kFresh.Last, (kFresh.HuffFreq[ROOT_NODE] + 1u) * sizeof Last[0]);  // up to the root's count
}

void HuffmanModel::BuildFresh() {
    for (unsigned k = 0; k < SYMBOL_COUNT; ++k) {
        HuffFreq[k] = 1;
        HuffChild[k] = static_cast<std::uint16_t>(NODE_COUNT + k);
        HuffParent[NODE_COUNT + k] = static_cast<std::uint16_t>(k);
    }
    for (unsigned i = 0, j = SYMBOL_COUNT; j < NODE_COUNT; i += 2, ++j) {
        HuffFreq[j] = static_cast<std::uint16_t>(HuffFreq[i] + HuffFreq[i + 1]);
        HuffChild[j] = static_cast<std::uint16_t>(i);
        HuffParent[i] = HuffParent[i + 1] = static_cast<std::uint16_t>(j);
    }
    std::fill(std::begin(HuffFreq) + NODE_COUNT, std::end(HuffFreq), std::uint16_t{0xFFFF});
    HuffParent[ROOT_NODE] = 0;
    SetLast();
}

void HuffmanModel::SetLast() {
    unsigned node = 0;
    for (unsigned v = 0; v <= HuffFreq[ROOT_NODE]; ++v) {
        while (node < ROOT_NODE && HuffFreq[node + 1] <= v) ++node;
        // Below the smallest count no node qualifies; such entries are never read.
        Last[v] = static_cast<std::uint16_t>(node);
    }
}

void HuffmanModel::RebuildModel() {
    // Gather the leaves in node order, halving their counts (rounding up).
    unsigned j = 0;
    for (unsigned node = 0; node < NODE_COUNT; ++node) {
        if (HuffChild[node] >= NODE_COUNT) {
            HuffFreq[j] = static_cast<std::uint16_t>((HuffFreq[node] + 1u) / 2);
            HuffChild[j] = HuffChild[node];
            ++j;
        }
    }
    // Pair nodes 0,1 / 2,3 / ... into new internal nodes, each inserted after
    // every node of equal frequency.
    for (unsigned i = 0, n = SYMBOL_COUNT; n < NODE_COUNT; i += 2, ++n) {
        const unsigned f = HuffFreq[i] + HuffFreq[i + 1];
        // Nodes 0 .. n-1 ascend: the first one above f is where the new one goes.
        const unsigned k = static_cast<unsigned>(std::upper_bound(HuffFreq, HuffFreq + n, f) - HuffFreq);
        const std::size_t moved = n - k;
        std::memmove(&HuffFreq[k + 1], &HuffFreq[k], moved * sizeof HuffFreq[0]);
        std::memmove(&HuffChild[k + 1], &HuffChild[k], moved * sizeof HuffChild[0]);
        HuffFreq[k] = static_cast<std::uint16_t>(f);
        HuffChild[k] = static_cast<std::uint16_t>(i);
    }
    // Point every child back at its parent.
    for (unsigned i = 0; i < NODE_COUNT; ++i) {
        const unsigned c = HuffChild[i];
        HuffParent[c] = static_cast<std::uint16_t>(i);
        if (c < NODE_COUNT) HuffParent[c + 1] = static_cast<std::uint16_t>(i);
    }
    SetAllJumps();
    SetAllGrandParents();
}

unsigned HuffmanModel::Depth(unsigned symbol) const {
    unsigned n = 0;
    for (unsigned k = Leaf(symbol); k != ROOT_NODE; k = Parent(k)) ++n;
    return n;
}

}  // namespace lzh

void LzhEncode(const LzhReadCallback& read, const LzhWriteCallback& write) {
    LzhEncode<const LzhReadCallback&, const LzhWriteCallback&>(read, write);
}

bool LzhDecode(std::int32_t size, const LzhReadCallback& read, const LzhWriteCallback& write) {
    return LzhDecode<const LzhReadCallback&, const LzhWriteCallback&>(size, read, write);
}

}  // namespace compression
