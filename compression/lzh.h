// SPDX-License-Identifier: MIT
// The LZH codec: LZSS over a 4096-byte ring (matches of 3 to 60 bytes, found
// with binary search trees) whose literals and match lengths are coded with an
// adaptive Huffman code and whose offsets with a fixed prefix code plus 6 raw
// bits (lzhFormat.h). The codec knows nothing of files: it pulls its input and
// pushes its output one byte at a time through two callbacks. The codec is a
// template over the callbacks so that the per-byte hand-over inlines; thin
// wrappers take the std::function callback types. All state lives in one
// object per encode or decode call.
//
// Failures: LzhDecode returns false for a stream that ends too early (it
// reads too far past its end); ElzhException is thrown when the tables
// cannot be allocated; what the read and write callbacks throw passes
// through. Nothing reports through events.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "compression/lzhFormat.h"
#include "compression/lzhParallel.h"
#include "compression/lzhTrees.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace compression {

// The codec's own failures.
class ElzhException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace lzh {
// Releasing the tables cannot fail (they are freed by delete), so this is the
// codec's one message of its own.
inline constexpr const char* kMsgNoMemory = "LZH : Cannot get memory for dictionary tables";
}  // namespace lzh

// Callback types: the codec asks for, or hands over, exactly one byte per call.
// A read callback sets actual to 1 and stores the byte, or sets actual to 0 at
// the end of the input (and keeps answering 0 when called again). A write
// callback that cannot write must throw; the codec ignores actual.
//
// A callback type that declares `static constexpr bool kManyBytes = true`
// moves more than one byte per call with the decoder (and its read callback
// with the encoder on several threads): its read callback is
// asked for count bytes (1 to 8) and stores 1 to count of them, setting actual
// to how many (0 only at the end of the input, as above); its write callback
// is handed runs of count bytes (1 to RING_SIZE), in order.
using LzhReadCallback =
    std::function<void(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual)>;
using LzhWriteCallback =
    std::function<void(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual)>;

template <class F>
concept LzhReader = requires(F& f, std::uint8_t* b, std::uint16_t& actual) {
    f(b, std::uint16_t{1}, actual);
};
template <class F>
concept LzhWriter = requires(F& f, const std::uint8_t* b, std::uint16_t& actual) {
    f(b, std::uint16_t{1}, actual);
};
template <class F>
concept LzhManyBytes = requires { requires std::remove_cvref_t<F>::kManyBytes; };

namespace lzh {

// The adaptive Huffman tree over SYMBOL_COUNT symbols, kept with the sibling
// property: nodes 0 .. ROOT_NODE in non-decreasing frequency, children of a
// node adjacent (even index first). HuffChild of a leaf is NODE_COUNT + symbol;
// HuffParent[NODE_COUNT + symbol] is the symbol's leaf.
//
// For the decoder the model also keeps Jump, two levels of the walk in one
// look-up, over doubled node numbers: Jump[2 * m + b] is twice the node that
// node m and the next stream bit b lead to, HuffChild[HuffChild[m] + b]. Where
// the walk ends at a leaf node instead, the entry is that node's leaf mark,
// LeafMark(node, 0) after both bits, LeafMark(m, 1) after the first only when
// m itself is the leaf. A swap changes the children of two nodes, so only
// their entries and their parents' change; as the marks name nodes, not
// symbols, a swap of two leaves changes none.
//
// A fresh model is young: its counts are small and many are equal, so nearly
// every update swaps, at the leaf and above, and often with a node far away.
// While young (the root below YOUTH_END) the decoder's updates find each
// swap's node in Last, keep neither Jump nor GrandParent, and the decoder
// walks one level per bit; Jump and GrandParent are made once when youth
// ends. Last[v] is the last node whose frequency is v or less, for every v
// below the root's: counting node c from v to v + 1 swaps it with Last[v]
// (the last of the run of v's), which then holds v + 1, so Last[v] drops by
// one and nothing else changes. (Only the root counts up from the root's
// value, and it is last of its run.)
class HuffmanModel {
public:
    void StartModel();
    // Halves the frequencies and rebuilds the tree from its leaves.
    void RebuildModel();

    static constexpr unsigned YOUTH_END = 8192;
    static_assert(SYMBOL_COUNT < YOUTH_END && YOUTH_END <= MAX_FREQ / 2,
                  "a fresh model is young, a rebuilt one (root at MAX_FREQ / 2 or more) is not");
    bool Young() const { return HuffFreq[ROOT_NODE] < YOUTH_END; }

    // Counts one occurrence of `symbol`, moving nodes to keep the order. The
    // encoder's updates leave Last, Jump and GrandParent behind; the
    // decoder's keep the ones its phase uses in step.
    void UpdateModel(unsigned symbol) { Update<false>(symbol); }
    [[gnu::always_inline]] void UpdateDecoding(unsigned symbol) {
        if (Young()) {
            UpdateYoung(symbol);
        } else {
            UpdateGrown(symbol);
        }
    }
    // The decoder's update of a young model, and of one past its youth.
    [[gnu::always_inline]] void UpdateYoung(unsigned symbol) {
        // At the leaf a swap is about as likely as not: no branch on it.
        unsigned c = HuffParent[CountYoung(HuffParent[NODE_COUNT + symbol])];
        while (c != 0) {  // the root's parent entry is 0; node 0 is never a parent
            const unsigned v = HuffFreq[c];
            if (HuffFreq[c + 1] > v) {
                // c is the last of its run: it keeps its place.
                HuffFreq[c] = static_cast<std::uint16_t>(v + 1);
                Last[v] = static_cast<std::uint16_t>(c - 1);
            } else {
                c = CountYoung(c);
            }
            c = HuffParent[c];
        }
        if (HuffFreq[ROOT_NODE] == YOUTH_END) [[unlikely]] EndYouth();
    }
    [[gnu::always_inline]] void UpdateGrown(unsigned symbol) { Update<true>(symbol); }
    // The same where the decoder's walk has found the symbol's leaf node;
    // adds 1 to swaps when the leaf swaps. kEven: the leaf is counted without
    // a branch on whether it swaps, which pays where about every other leaf
    // swaps, as with evenly spread symbols.
    template <bool kEven = false>
    [[gnu::always_inline]] void UpdateGrown(unsigned symbol, unsigned leaf, unsigned& swaps) {
        if (HuffFreq[ROOT_NODE] == MAX_FREQ) [[unlikely]] {
            RebuildModel();
            leaf = HuffParent[NODE_COUNT + symbol];
        }
        CountLeaf<true, kEven>(leaf, swaps);
    }

    // Leaf node of a symbol, and the link helpers used by the coders.
    unsigned Leaf(unsigned symbol) const { return HuffParent[NODE_COUNT + symbol]; }
    unsigned Parent(unsigned node) const { return HuffParent[node]; }
    unsigned Child(unsigned node) const { return HuffChild[node]; }
    // Number of edges from the root down to the symbol's leaf.
    unsigned Depth(unsigned symbol) const;

    // HuffFreq[NODE_COUNT] onwards hold a fixed 0xFFFF that stops every
    // upward scan; a scan reads up to SCAN_LANES of them at a time.
    static constexpr unsigned SCAN_LANES = 16;
    std::uint16_t HuffFreq[NODE_COUNT + SCAN_LANES];
    std::uint16_t HuffParent[NODE_COUNT + SYMBOL_COUNT];
    std::uint16_t HuffChild[NODE_COUNT];
    std::uint16_t Jump[2 * NODE_COUNT];
    // A walk's end at leaf node `node`, after both bits of its last step
    // (oneBit 0) or the first only (oneBit 1).
    static constexpr unsigned LEAF_MARKS = 2 * NODE_COUNT;
    static constexpr unsigned LeafMark(unsigned node, unsigned oneBit) { return LEAF_MARKS + 2 * node + oneBit; }
    static constexpr unsigned MarkedLeaf(unsigned mark) { return (mark - LEAF_MARKS) / 2; }
    // GrandParent[n] is HuffParent[HuffParent[n]] for every node but the
    // root, 0 for the root's children; entries from NODE_COUNT on (leaves)
    // take the writes of swaps that are cheaper to do than to skip.
    std::uint16_t GrandParent[NODE_COUNT + SYMBOL_COUNT + 1];
    std::uint16_t Last[YOUTH_END + 1];

private:
    // Counts node c of a young model: it swaps places with the last node of
    // its run (itself, when it is that node), where the count goes; returns
    // that node.
    [[gnu::always_inline]] unsigned CountYoung(unsigned c) {
        const unsigned v = HuffFreq[c];
        const unsigned l = Last[v];
        Last[v] = static_cast<std::uint16_t>(l - 1);
        HuffFreq[l] = static_cast<std::uint16_t>(v + 1);
        ExchangeChildren(c, l);
        return l;
    }
    // Nodes c and l swap places (their children and what hangs below them);
    // nothing changes when they are the same node.
    void ExchangeChildren(unsigned c, unsigned l) {
        const unsigned i = HuffChild[c];
        const unsigned j = HuffChild[l];
        HuffChild[c] = static_cast<std::uint16_t>(j);
        HuffChild[l] = static_cast<std::uint16_t>(i);
        // A leaf has one parent entry: the second write repeats the first.
        HuffParent[i] = HuffParent[i + (i < NODE_COUNT)] = static_cast<std::uint16_t>(l);
        HuffParent[j] = HuffParent[j + (j < NODE_COUNT)] = static_cast<std::uint16_t>(c);
    }
    // The tree of a fresh model: every leaf at 1, paired in order.
    void BuildFresh();
    // Makes Last from the frequencies.
    void SetLast();
    [[gnu::noinline]] void EndYouth() {
        SetAllJumps();
        SetAllGrandParents();
    }

    template <bool kJumps>
    [[gnu::always_inline]] void Update(unsigned symbol) {
        if (HuffFreq[ROOT_NODE] == MAX_FREQ) [[unlikely]] RebuildModel();
        unsigned swaps = 0;
        CountLeaf<kJumps>(HuffParent[NODE_COUNT + symbol], swaps);
    }
    // Counts leaf node c and the nodes above it. The leaf's swap is inline:
    // where symbols are about equally frequent, most updates swap the leaf
    // and nothing above it.
    template <bool kJumps, bool kEven = false>
    [[gnu::always_inline]] void CountLeaf(unsigned c, unsigned& swaps) {
        unsigned k = HuffFreq[c] + 1u;
        HuffFreq[c] = static_cast<std::uint16_t>(k);
        if constexpr (kEven) {
            // The search finds c itself when its successor is not below k,
            // and a swap of c with itself changes nothing.
            const unsigned l = LastBelowCounted(c, k);
            swaps += l != c;
            c = Swap<kJumps, true>(c, l, k);
        } else if (HuffFreq[c + 1] < k) {
            ++swaps;
            c = Swap<kJumps, true>(c, LastBelowCounted(c + 1, k), k);
        }
        if constexpr (kJumps) {
            // Two levels per dependent load while no swap moves the path.
            for (;;) {
                unsigned p = HuffParent[c];
                unsigned g = GrandParent[c];
                if (p == 0) return;
                if (CountAbove<kJumps>(p)) g = HuffParent[p];
                if (g == 0) return;
                c = g;
                CountAbove<kJumps>(c);
            }
        } else {
            // The root's parent entry is 0; node 0 is never a parent.
            while ((c = HuffParent[c]) != 0) CountAbove<kJumps>(c);
        }
    }

    // Node c now has frequency k: swaps c with l, the last node whose
    // frequency is still below k (or c itself, when none after it is), which
    // the count goes on from. kLeafLevel: c holds a leaf.
    template <bool kJumps, bool kLeafLevel>
    [[gnu::always_inline]] unsigned Swap(unsigned c, unsigned l, unsigned k) {
        HuffFreq[c] = HuffFreq[l];
        HuffFreq[l] = static_cast<std::uint16_t>(k);
        const unsigned i = HuffChild[c];
        const unsigned j = HuffChild[l];
        const bool innerI = !kLeafLevel && i < NODE_COUNT;
        const bool innerJ = j < NODE_COUNT;
        HuffParent[i] = static_cast<std::uint16_t>(l);
        if (innerI) HuffParent[i + 1] = static_cast<std::uint16_t>(l);
        HuffParent[j] = static_cast<std::uint16_t>(c);
        if (innerJ) HuffParent[j + 1] = static_cast<std::uint16_t>(c);
        HuffChild[l] = static_cast<std::uint16_t>(i);
        HuffChild[c] = static_cast<std::uint16_t>(j);
        // Two leaves that swap keep their marks, and no other links change.
        if constexpr (kJumps) {
            if (innerI || innerJ) [[unlikely]] {
                SetJump(c);
                SetJump(l);
                // Of the parents' entries only the one through the swapped node changes.
                Jump[2 * HuffParent[c] + (c & 1)] = static_cast<std::uint16_t>(JumpTo(c));
                Jump[2 * HuffParent[l] + (l & 1)] = static_cast<std::uint16_t>(JumpTo(l));
                SetGrandParents(c);
                SetGrandParents(l);
            }
        }
        return l;
    }
    template <bool kJumps>
    [[gnu::noinline]] unsigned SwapAbove(unsigned c, unsigned k) {
        return Swap<kJumps, false>(c, LastBelow(c + 1, k), k);
    }
    // Counts one more for node c above the leaf, where swaps are rare.
    template <bool kJumps>
    [[gnu::always_inline]] bool CountAbove(unsigned& c) {
        std::uint16_t* f = &HuffFreq[c];
        const std::uint16_t counted = static_cast<std::uint16_t>(f[0] + 1);
        f[0] = counted;
        if (f[1] >= counted) [[likely]] return false;
        c = SwapAbove<kJumps>(c, counted);
        return true;
    }

    // Eight frequencies from node `at` on as vector lanes: all ones where
    // they are below the key's lanes (the key k in every lane).
    static constexpr unsigned kVectorLanes = 8;
    using Lanes = std::uint16_t __attribute__((vector_size(2 * kVectorLanes)));
    using Words = std::uint64_t __attribute__((vector_size(2 * kVectorLanes)));
    static Lanes Key(unsigned k) { return Lanes{} + static_cast<std::uint16_t>(k); }
    Lanes BelowKey(unsigned at, Lanes key) const {
        Lanes next;
        std::memcpy(&next, &HuffFreq[at], sizeof next);
        return static_cast<Lanes>(next < key);
    }

    // The last node from l on whose frequency is below k (l's is), found
    // eight frequencies at a time: they ascend, so those below k are a
    // leading run of lanes.
    unsigned LastBelow(unsigned l, unsigned k) const {
        const Lanes key = Key(k);
        for (;; l += kVectorLanes) {
            const Words below = std::bit_cast<Words>(BelowKey(l + 1, key));
            const unsigned low = static_cast<unsigned>(std::countr_one(below[0])) / 16;
            if (low < 4) return l + low;
            const unsigned high = static_cast<unsigned>(std::countr_one(below[1])) / 16;
            if (high < 4) return l + 4 + high;
        }
    }

    // The same, SCAN_LANES frequencies at a time without a branch on where
    // the run ends: at the leaves of data with many equal counts that is
    // anywhere in the block. Gives l when l + 1's frequency is not below k,
    // whatever l's own.
#if defined(__SSE2__)
    // The run's length is that of the leading ones in a mask of the lanes
    // below k (compared as signed numbers after flipping the top bit).
    unsigned LastBelowCounted(unsigned l, unsigned k) const {
        const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i key = _mm_xor_si128(_mm_set1_epi16(static_cast<short>(k)), flip);
        for (;; l += SCAN_LANES) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&HuffFreq[l + 1]));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&HuffFreq[l + 1 + kVectorLanes]));
            const __m128i below = _mm_packs_epi16(_mm_cmplt_epi16(_mm_xor_si128(low, flip), key),
                                                  _mm_cmplt_epi16(_mm_xor_si128(high, flip), key));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(below));  // 16 bits
            const auto run = static_cast<unsigned>(__builtin_ctz(~mask));
            if (run < SCAN_LANES) [[likely]] return l + run;
        }
    }
#else
    // The lanes below k are counted, a leading run since the lanes ascend.
    unsigned LastBelowCounted(unsigned l, unsigned k) const {
        const Lanes key = Key(k);
        for (;; l += SCAN_LANES) {
            Lanes ones{};  // per lane: how many of its frequencies are below k
            for (unsigned v = 0; v < SCAN_LANES; v += kVectorLanes) ones -= BelowKey(l + 1 + v, key);
            const Words halves = std::bit_cast<Words>(ones);
            // Adds the four 16-bit lanes of the halves' sum into the top lane.
            const unsigned below = static_cast<unsigned>(((halves[0] + halves[1]) * 0x0001000100010001u) >> 48);
            if (below < SCAN_LANES) [[likely]] return l + below;
        }
    }
#endif

    // The entry of a step whose second bit leads to node n.
    unsigned JumpTo(unsigned n) const {
        const unsigned c = HuffChild[n];
        return c >= NODE_COUNT ? LeafMark(n, 0) : 2 * c;
    }
    void SetJump(unsigned m) {
        const bool leaf = HuffChild[m] >= NODE_COUNT;
        const unsigned inner = leaf ? 0 : HuffChild[m];
        Jump[2 * m] = static_cast<std::uint16_t>(leaf ? LeafMark(m, 1) : JumpTo(inner));
        Jump[2 * m + 1] = static_cast<std::uint16_t>(leaf ? LeafMark(m, 1) : JumpTo(inner + 1));
    }
    void SetAllJumps() {
        for (unsigned m = 0; m < NODE_COUNT; ++m) SetJump(m);
    }
    // Node n has new children: redoes their GrandParent entries and their
    // children's.
    void SetGrandParents(unsigned n) {
        const unsigned c = HuffChild[n];
        GrandParent[c] = GrandParent[c + 1] = HuffParent[n];
        if (c >= NODE_COUNT) return;
        const unsigned left = HuffChild[c];
        const unsigned right = HuffChild[c + 1];
        GrandParent[left] = GrandParent[left + 1] = static_cast<std::uint16_t>(n);
        GrandParent[right] = GrandParent[right + 1] = static_cast<std::uint16_t>(n);
    }
    void SetAllGrandParents() {
        for (unsigned n = 0; n < NODE_COUNT; ++n) GrandParent[n] = HuffParent[HuffParent[n]];
        GrandParent[ROOT_NODE] = 0;
    }
};

// MSB-first bit writer with a 64-bit buffer; hands each byte to the write
// callback as soon as it is complete.
template <LzhWriter Write>
class BitWriter {
public:
    explicit BitWriter(Write& write) : write_(write) {}

    // Sends the low n bits of code (1 <= n <= 32), most significant first.
    void WriteBits(unsigned n, std::uint32_t code) {
        OutBits |= static_cast<std::uint64_t>(code) << (64 - OutBitCount - n);
        OutBitCount += n;
        while (OutBitCount >= 8) {
            Emit(static_cast<std::uint8_t>(OutBits >> 56));
            OutBits <<= 8;
            OutBitCount -= 8;
        }
    }
    // Sends n bits (0 <= n <= 64) of a right-aligned value in at most two writes.
    void WriteLong(unsigned n, std::uint64_t value) {
        if (n > 32) {
            WriteBits(n - 32, static_cast<std::uint32_t>(value >> 32));
            n = 32;
        }
        if (n > 0) WriteBits(n, static_cast<std::uint32_t>(value & ((std::uint64_t{1} << n) - 1)));
    }
    // Completes the last partial byte with 0 bits and sends it.
    void FlushBits() {
        if (OutBitCount > 0) Emit(static_cast<std::uint8_t>(OutBits >> 56));
        OutBits = 0;
        OutBitCount = 0;
    }

private:
    void Emit(std::uint8_t byte) {
        std::uint16_t actual = 0;
        write_(&byte, 1, actual);
    }
    Write& write_;
    std::uint64_t OutBits = 0;  // pending bits, left-aligned
    unsigned OutBitCount = 0;   // always below 8 between calls
};

// How far a decoder may read past the end of its stream. The stream format
// reads 0 bits there (a stream of a few bytes may claim a size of 1 or 2), but
// a decoder that needs more than this many bytes beyond the end is decoding
// nothing that an encoder wrote (every encoded stream ends in its last byte).
constexpr unsigned MAX_BYTES_PAST_END = 8;

// Thrown by BitReader when a decoder needs more than MAX_BYTES_PAST_END bytes
// beyond the end; LzhDecode turns it into its result.
struct StreamOverrun {};

// MSB-first bit reader with a 64-bit buffer. Past the end of the input it
// reads 0 bits, as the stream format requires, up to MAX_BYTES_PAST_END bytes.
template <LzhReader Read>
class BitReader {
public:
    explicit BitReader(Read& read) : read_(read) {}

    unsigned ReadBit() {
        if (InBitCount == 0) Refill();
        const unsigned bit = static_cast<unsigned>(InBits >> 63);
        InBits <<= 1;
        --InBitCount;
        return bit;
    }
    // The next n bits (1 <= n <= 16) without consuming them.
    unsigned Peek(unsigned n) {
        if (InBitCount < n) Refill();
        return static_cast<unsigned>(InBits >> (64 - n));
    }
    void Skip(unsigned n) {
        InBits <<= n;
        InBitCount -= n;
    }
    unsigned ReadByte() {
        const unsigned b = Peek(8);
        Skip(8);
        return b;
    }
    // Tops the buffer up to at least 57 bits: one byte per callback, or as
    // many whole bytes as the buffer has room for from a callback that takes
    // more. A callback that has none left gives one 0 byte.
    void Refill() {
        while (InBitCount <= 56) {
            std::uint16_t actual = 0;
            if constexpr (LzhManyBytes<Read>) {
                std::uint8_t bytes[8] = {};
                read_(bytes, static_cast<std::uint16_t>((64 - InBitCount) / 8), actual);
                if (actual != 0) [[likely]] {
                    std::uint64_t word;
                    std::memcpy(&word, bytes, sizeof word);
                    word = __builtin_bswap64(word);  // the first byte on top (little-endian host)
                    InBits |= (word & (~std::uint64_t{0} << (64 - 8 * actual))) >> InBitCount;
                    InBitCount += 8 * actual;
                    continue;
                }
            } else {
                std::uint8_t byte = 0;
                read_(&byte, 1, actual);
                if (actual == 1) [[likely]] {
                    InBits |= std::uint64_t{byte} << (56 - InBitCount);
                    InBitCount += 8;
                    continue;
                }
            }
            PastEnd();
            InBitCount += 8;
        }
    }
    // Whether the bits taken so far reach more than MAX_BYTES_PAST_END bytes
    // beyond the end of the input (the buffer's bits are the last ones read).
    bool Overrun() const { return PaddingBytes * 8 > InBitCount + MAX_BYTES_PAST_END * 8; }

    // Bit-buffer access for the tree walk, which keeps both in registers.
    std::uint64_t InBits = 0;  // left-aligned
    unsigned InBitCount = 0;

private:
    // One more 0 byte past the end; refused once the decoder has taken more
    // than the allowance (a refill comes at least every 64 bits).
    void PastEnd() {
        if (Overrun()) throw StreamOverrun{};
        ++PaddingBytes;
    }

    Read& read_;
    unsigned PaddingBytes = 0;  // 0 bytes handed out past the end
};

// Sends the symbol's path from the root to its leaf, then counts the symbol.
// Paths longer than 32 edges go out in several writes.
template <class Writer>
void EncodeSymbol(HuffmanModel& model, Writer& out, unsigned symbol) {
    constexpr unsigned kWordBits = 64;
    std::uint64_t spill[(NODE_COUNT + kWordBits - 1) / kWordBits];
    unsigned spilled = 0;
    std::uint64_t code = 0;  // bit j = parity of the node j edges above the leaf
    unsigned n = 0;
    for (unsigned k = model.Leaf(symbol); k != ROOT_NODE; k = model.Parent(k)) {
        if (n == kWordBits) [[unlikely]] {
            spill[spilled++] = code;
            code = 0;
            n = 0;
        }
        code |= static_cast<std::uint64_t>(k & 1) << n;
        ++n;
    }
    out.WriteLong(n, code);  // the part nearest the root goes first
    while (spilled > 0) out.WriteLong(kWordBits, spill[--spilled]);
    model.UpdateModel(symbol);
}

// The deepest leaf of a young model. Along a path a node counts as much as
// its two children together, and the child off the path at least as much as
// either child of the one on it (it lies after them in the order): from a
// leaf's 1 up, the counts grow at least like the Fibonacci numbers, so a leaf
// d edges deep needs a root of F(d + 2) or more.
inline constexpr unsigned YOUNG_DEPTH = [] {
    unsigned depth = 0;
    for (unsigned below = 1, at = 2; at < HuffmanModel::YOUTH_END; ++depth) {
        const unsigned next = at + below;
        below = at;
        at = next;
    }
    return depth;
}();
static_assert(YOUNG_DEPTH <= 57, "a refill gives a whole walk's bits");

// Walks from the root one level per bit, then counts the symbol: the
// decoder's way while the model is young, whose paths are short enough for
// one refill ahead of the walk.
template <class Reader>
[[gnu::always_inline]] inline unsigned DecodeSymbolYoung(HuffmanModel& model, Reader& in) {
    if (in.InBitCount < YOUNG_DEPTH) [[unlikely]] in.Refill();
    const std::uint64_t start = in.InBits;
    // A marker in the lowest bit counts the bits taken without a counter in
    // the walk: it moves up one place per level. A walk reads no more than
    // its top YOUNG_DEPTH bits, so the marker never reaches them and never
    // leaves the word.
    std::uint64_t bits = start | 1;
    unsigned node = ROOT_NODE - 2;  // the root's children are the last two nodes
    do {
        // Doubling the word carries its top bit out: the bit this level takes.
        const bool bit = __builtin_add_overflow(bits, bits, &bits);
        node = model.HuffChild[node + bit];
    } while (node < NODE_COUNT);
    const auto taken = static_cast<unsigned>(__builtin_ctzll(bits));  // bits holds the marker
    assert(taken <= YOUNG_DEPTH);
    in.InBits = start << taken;
    in.InBitCount -= taken;
    const unsigned symbol = node - NODE_COUNT;
    model.UpdateYoung(symbol);
    return symbol;
}

// Walks from the root two levels per look-up (Jump), then counts the symbol:
// the decoder's way once the model is past its youth. Every step takes two
// bits, so that the bit buffer's shifts do not wait for the look-up; a walk
// that ended after one bit of its last step gives the other back.
template <bool kEven = false, class Reader>
[[gnu::always_inline]] inline unsigned DecodeSymbolGrown(HuffmanModel& model, Reader& in, unsigned& swaps) {
    std::uint64_t bits = in.InBits;
    unsigned count = in.InBitCount;
    unsigned node2 = 2 * (ROOT_NODE - 2);  // doubled: the root's children are the last two nodes
    std::uint64_t before;
    do {
        if (count < 2) [[unlikely]] {
            in.InBits = bits;
            in.InBitCount = count;
            in.Refill();
            bits = in.InBits;
            count = in.InBitCount;
        }
        before = bits;
        node2 = model.Jump[node2 + static_cast<unsigned>(bits >> 62)];
        bits <<= 2;
        count -= 2;
    } while (node2 < HuffmanModel::LEAF_MARKS);
    if (node2 & 1) {
        bits = before << 1;
        count += 1;
    }
    in.InBits = bits;
    in.InBitCount = count;
    const unsigned leaf = HuffmanModel::MarkedLeaf(node2);
    const unsigned symbol = model.HuffChild[leaf] - NODE_COUNT;
    model.UpdateGrown<kEven>(symbol, leaf, swaps);
    return symbol;
}

// Decodes one symbol whatever the model's age.
template <class Reader>
unsigned DecodeSymbol(HuffmanModel& model, Reader& in) {
    unsigned swaps = 0;
    return model.Young() ? DecodeSymbolYoung(model, in) : DecodeSymbolGrown(model, in, swaps);
}

template <class Writer>
void EncodeOffset(Writer& out, unsigned offset) {
    const unsigned u = offset >> OFFSET_RAW_BITS;
    const unsigned length = kOffsetEncode.length[u];
    const unsigned code = (static_cast<unsigned>(kOffsetEncode.code[u]) << OFFSET_RAW_BITS) |
                          (offset & ((1u << OFFSET_RAW_BITS) - 1));
    out.WriteBits(length + OFFSET_RAW_BITS, code);
}

// Sends the token at a position: a match of `length` (already cut to the
// input left) at `offset`, or the literal when the match is too short.
// Returns the number of input bytes the token covers.
template <class Writer>
unsigned EncodeToken(HuffmanModel& model, Writer& out, unsigned length, unsigned offset, std::uint8_t literal) {
    if (length <= MATCH_THRESHOLD) {
        EncodeSymbol(model, out, literal);
        return 1;
    }
    EncodeSymbol(model, out, length + LENGTH_SYMBOL_BIAS);
    EncodeOffset(out, offset);
    return length;
}

// Returns 0 .. RING_SIZE - 1 whatever the input.
template <class Reader>
[[gnu::always_inline]] inline unsigned DecodeOffset(Reader& in) {
    constexpr unsigned kMaxBits = OFFSET_CODE_MAX_BITS + OFFSET_RAW_BITS;  // 14
    const unsigned window = in.Peek(kMaxBits);
    const unsigned b = window >> OFFSET_RAW_BITS;  // the next 8 bits
    const unsigned length = kOffsetDecode.length[b];
    const unsigned raw = (window >> (OFFSET_CODE_MAX_BITS - length)) & ((1u << OFFSET_RAW_BITS) - 1);
    in.Skip(length + OFFSET_RAW_BITS);
    return (static_cast<unsigned>(kOffsetDecode.high[b]) << OFFSET_RAW_BITS) | raw;
}

// Hands the decoder's output to the write callback. A callback that takes
// one byte per call gets each byte as it is decoded. One that takes more gets
// runs straight from the ring: the bytes decoded since the last hand-over
// wait there until RUN_BYTES or more have gathered (a token adds at most
// MAX_MATCH, so the ring never overwrites a waiting byte) and go out as one
// run, or two where the ring wraps.
template <LzhWriter Write>
class RingOutput {
public:
    static constexpr bool kRuns = LzhManyBytes<Write>;
    static constexpr unsigned RUN_BYTES = RING_SIZE / 2;
    static_assert(RUN_BYTES + MAX_MATCH <= RING_SIZE);

    RingOutput(Write& write, const std::uint8_t* ring, unsigned from) : write_(write), ring_(ring), from_(from) {}

    // Called with each byte as it is stored in the ring.
    void Put(const std::uint8_t* byte) {
        if constexpr (!kRuns) Send(byte, 1);
    }
    // Called with n bytes stored in the ring at once (no wrap within them).
    void PutAll(const std::uint8_t* bytes, unsigned n) {
        if constexpr (!kRuns) {
            std::uint16_t actual = 0;
            for (unsigned k = 0; k < n; ++k) write_(bytes + k, std::uint16_t{1}, actual);
        }
    }
    // How many more bytes may be decoded, with ring position r next, before
    // a hand-over is due; Pass then makes it.
    std::int64_t Room(unsigned r) const {
        if constexpr (kRuns) {
            return RUN_BYTES - ((r - from_) & RING_MASK);
        } else {
            return INT32_MAX;  // no hand-overs: every byte went out as it came
        }
    }
    void Pass(unsigned r) {
        if constexpr (kRuns) {
            if (((r - from_) & RING_MASK) >= RUN_BYTES) HandOver(r);
        }
    }
    // Hands over every byte before ring position r that still waits.
    void HandOver(unsigned r) {
        if constexpr (kRuns) {
            while (from_ != r) {
                const unsigned end = r > from_ ? r : RING_SIZE;
                Send(ring_ + from_, end - from_);
                from_ = end & RING_MASK;
            }
        }
    }

private:
    void Send(const std::uint8_t* bytes, unsigned n) {
        std::uint16_t actual = 0;
        write_(bytes, static_cast<std::uint16_t>(n), actual);
    }

    Write& write_;
    const std::uint8_t* ring_;
    unsigned from_;  // ring position of the first byte not yet handed over
};

// The bytes a match copy moves at a time, and the slack behind the decoder's
// ring that its last chunk may read and write back unchanged.
constexpr unsigned COPY_CHUNK = 16;

// Copies n bytes (n >= 1) from `from` to `to`, 16 at a time, where the source
// lies at least COPY_CHUNK bytes before the target or anywhere after it:
// each chunk then reads only bytes that are final. The last chunk writes the
// bytes past the n back as it found them (up to COPY_CHUNK - 1 of them).
inline void CopyChunks(std::uint8_t* to, const std::uint8_t* from, unsigned n) {
    using Chunk = std::uint8_t __attribute__((vector_size(COPY_CHUNK)));
    static constexpr std::uint8_t kMaskBytes[2 * COPY_CHUNK] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    unsigned k = 0;
    Chunk c;
    for (; k + COPY_CHUNK <= n; k += COPY_CHUNK) {
        std::memcpy(&c, from + k, sizeof c);
        std::memcpy(to + k, &c, sizeof c);
    }
    Chunk keep, mask;
    std::memcpy(&c, from + k, sizeof c);
    std::memcpy(&keep, to + k, sizeof keep);
    std::memcpy(&mask, kMaskBytes + COPY_CHUNK - (n - k), sizeof mask);  // n - k bytes of ones
    c = (c & mask) | (keep & ~mask);
    std::memcpy(to + k, &c, sizeof c);
}

// Copies a match of `length` bytes from `distance` (1 .. RING_SIZE) back in
// the ring to position r, handing each byte to out; returns the next ring
// position. Each byte is what a byte-by-byte copy would store, overlaps and
// wraps included. Where neither side wraps, the bytes move in chunks: a
// source COPY_CHUNK or more bytes back (or ahead, nearly a ring back) is
// copied as it is; a nearer one repeats its `distance` bytes, so once the
// first whole repeats that span a chunk are out byte by byte, the rest is a
// copy from that far back.
template <class Out>
[[gnu::always_inline]] inline unsigned CopyMatch(std::uint8_t* ring, unsigned r, unsigned distance, unsigned length,
                                                 Out& out) {
    const unsigned p = (r - distance) & RING_MASK;
    if (r + length <= RING_SIZE && p + length <= RING_SIZE) [[likely]] {
        std::uint8_t* to = ring + r;
        const std::uint8_t* from = ring + p;
        if (distance >= COPY_CHUNK || p > r) [[likely]] {
            CopyChunks(to, from, length);
        } else {
            // The smallest multiple of the distance that is COPY_CHUNK or more.
            static constexpr auto kSpan = [] {
                std::array<std::uint8_t, COPY_CHUNK> span{};
                for (unsigned d = 1; d < COPY_CHUNK; ++d)
                    span[d] = static_cast<std::uint8_t>((COPY_CHUNK + d - 1) / d * d);
                return span;
            }();
            const unsigned span = kSpan[distance];
            for (unsigned k = 0; k < std::min(length, span); ++k) to[k] = from[k];
            if (length > span) CopyChunks(to + span, to, length - span);
        }
        out.PutAll(to, length);
        return (r + length) & RING_MASK;
    }
    for (unsigned k = 0; k < length; ++k) {
        ring[r] = ring[(p + k) & RING_MASK];
        out.Put(&ring[r]);
        r = (r + 1) & RING_MASK;
    }
    return r;
}

// The decoder's ways with a symbol: a young model's, and a grown model's with
// a branch on whether the leaf swaps (skewed symbol counts, where most leaves
// keep their places) or without (even ones, where a branch on it would often
// be mispredicted).
enum class DecodeMode { Young, Skewed, Even };

// Decodes one token into the ring at r and counts its bytes, and a grown
// model's leaf swaps.
template <DecodeMode kMode, class Reader, class Out>
[[gnu::always_inline]] inline void DecodeToken(HuffmanModel& model, Reader& in, std::uint8_t* ring, unsigned& r,
                                               std::int64_t& count, unsigned& swaps, Out& out) {
    const unsigned symbol = kMode == DecodeMode::Young
                                ? DecodeSymbolYoung(model, in)
                                : DecodeSymbolGrown<kMode == DecodeMode::Even>(model, in, swaps);
    if (symbol < LITERAL_COUNT) {
        ring[r] = static_cast<std::uint8_t>(symbol);
        out.Put(&ring[r]);
        r = (r + 1) & RING_MASK;
        ++count;
    } else {
        const unsigned length = symbol - LENGTH_SYMBOL_BIAS;
        r = CopyMatch(ring, r, DecodeOffset(in) + 1, length, out);
        count += length;
    }
}

// A grown model's tokens go in runs of up to MODE_RUN_BYTES bytes; each run
// goes the even way when the last one swapped EVEN_SWAPS_PER[0] leaves or more
// per EVEN_SWAPS_PER[1] tokens. (Text swaps about one in six, program files
// one in three, bytes of seven random bits two in three.)
constexpr std::int64_t MODE_RUN_BYTES = 4096;
constexpr unsigned EVEN_SWAPS_PER[2] = {3, 8};

// Per-call state of the encoder and of the decoder.
struct EncoderTables {
    HuffmanModel model;
    MatchTrees trees;
};
struct DecoderTables {
    HuffmanModel model;
    std::uint8_t RingBuffer[RING_SIZE + COPY_CHUNK];
};

// Obtains a call's tables; raises ElzhException when memory is short.
template <class Tables>
std::unique_ptr<Tables> AllocateTables() {
    std::unique_ptr<Tables> t(new (std::nothrow) Tables);
    if (!t) throw ElzhException(kMsgNoMemory);
    return t;
}

// Asks for one input byte; false at the end of the input.
template <class Read>
bool NextByte(Read& read, std::uint8_t& byte) {
    std::uint16_t actual = 0;
    read(&byte, 1, actual);
    return actual == 1;
}

// Reads input into `room` until it is full or the input ends; returns the
// bytes read. A callback that moves several bytes is asked for 8 at a time.
template <class Read>
std::size_t ReadInto(Read& read, std::span<std::uint8_t> room) {
    std::size_t k = 0;
    if constexpr (LzhManyBytes<Read>) {
        constexpr std::size_t kAsk = 8;
        while (k < room.size()) {
            std::uint16_t actual = 0;
            read(room.data() + k, static_cast<std::uint16_t>(std::min(kAsk, room.size() - k)), actual);
            if (actual == 0) break;
            k += actual;
        }
    } else {
        while (k < room.size() && NextByte(read, room[k])) ++k;
    }
    return k;
}

// The one-thread encoder: finds each match as it inserts the position.
template <class Read, class Write>
void EncodeSerial(Read& read, Write& write) {
    auto tables = AllocateTables<EncoderTables>();
    HuffmanModel& model = tables->model;
    MatchTrees& trees = tables->trees;
    BitWriter<std::remove_reference_t<Write>> out(write);

    model.StartModel();
    trees.InitMatchTree();
    unsigned s = 0;
    unsigned r = START_POS;
    unsigned len = 0;
    for (std::uint8_t c; len < MAX_MATCH && NextByte(read, c); ++len) trees.Store(START_POS + len, c);
    if (len == 0) return;

    for (unsigned i = 1; i <= MAX_MATCH; ++i) trees.InsertPosition(r - i);
    trees.InsertPosition(r);
    do {
        const unsigned matchLength =
            EncodeToken(model, out, std::min(trees.MatchLength, len), trees.MatchOffset, trees.RingBuffer[r]);
        unsigned i = 0;
        for (std::uint8_t c; i < matchLength && NextByte(read, c); ++i) {
            trees.RemovePosition(s);
            trees.Store(s, c);
            s = (s + 1) & RING_MASK;
            r = (r + 1) & RING_MASK;
            trees.InsertPosition(r);
        }
        for (; i < matchLength; ++i) {
            trees.RemovePosition(s);
            s = (s + 1) & RING_MASK;
            r = (r + 1) & RING_MASK;
            if (--len != 0) trees.InsertPosition(r);
        }
    } while (len > 0);
    out.FlushBits();
}

// Input of the one-thread encoder when the parallel one has already read a
// first part: that part, then the rest from the callback.
template <class Read>
struct PrefixedReader {
    std::span<const std::uint8_t> prefix;
    Read& rest;
    void operator()(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
        if (prefix.empty()) return rest(buffer, count, actual);
        *buffer = prefix.front();
        prefix = prefix.subspan(1);
        actual = 1;
    }
};

// The encoder with the match search on `threads` threads, the calling one
// included, which also does the coding and makes every callback call. Inputs
// that end within `sampleBytes` (at most geometry.inputBytes) are coded on
// one thread: starting workers would cost more than they save.
template <class Read, class Write>
void EncodeParallel(Read& read, Write& write, unsigned threads, const FinderGeometry& geometry,
                    std::size_t sampleBytes) {
    std::vector<std::uint8_t> sample(sampleBytes);
    sample.resize(ReadInto(read, sample));
    std::optional<ParallelMatchFinder> finder;
    if (sample.size() == sampleBytes) finder.emplace(threads, sample, geometry);
    if (!finder || finder->Threads() <= 1) {
        finder.reset();
        PrefixedReader<Read> prefixed{sample, read};
        EncodeSerial(prefixed, write);
        return;
    }
    for (std::span<const std::uint8_t> left = sample; !left.empty();) {
        const std::span<std::uint8_t> room = finder->InputRoom();
        const std::size_t n = std::min(room.size(), left.size());
        std::copy_n(left.begin(), n, room.begin());
        finder->Append(n);
        left = left.subspan(n);
    }

    auto model = AllocateTables<HuffmanModel>();
    model->StartModel();
    BitWriter<Write> out(write);
    std::int64_t total = static_cast<std::int64_t>(sample.size());  // bytes read so far
    bool ended = false;
    for (std::int64_t j = 0;;) {
        bool mayReadMore = false;
        if (!ended) {
            const std::span<std::uint8_t> room = finder->InputRoom();
            const std::size_t k = ReadInto(read, room);
            finder->Append(k);
            total += static_cast<std::int64_t>(k);
            ended = k < room.size();
            if (ended) finder->EndOfInput();
            mayReadMore = !ended && !room.empty();
        }
        if (ended && j >= total) break;
        // Wait for matches only when reading cannot go on meanwhile.
        const std::int64_t ready = finder->Advance(j, !mayReadMore);
        while (j < ready) {
            const std::uint32_t match = finder->Match(j);
            const unsigned left = ended ? static_cast<unsigned>(std::min<std::int64_t>(total - j, MAX_MATCH))
                                        : MAX_MATCH;
            j += EncodeToken(*model, out, std::min(PackedLength(match), left), PackedOffset(match), finder->Byte(j));
        }
    }
    out.FlushBits();
}

}  // namespace lzh

// Reads the whole input through read and writes the complete bit stream,
// final partial byte included, through write. Empty input writes nothing.
// Exceptions from the callbacks pass through; the tables are released and
// the worker threads stopped. With more than one thread the matches are
// searched on worker threads; the stream is the same for every count.
template <class Read, class Write>
    requires LzhReader<std::remove_reference_t<Read>> && LzhWriter<std::remove_reference_t<Write>>
void LzhEncode(Read&& read, Write&& write, unsigned threads = 1) {
    using R = std::remove_reference_t<Read>;
    using W = std::remove_reference_t<Write>;
    if (threads <= 1) return lzh::EncodeSerial<R, W>(read, write);
    lzh::EncodeParallel<R, W>(read, write, threads, lzh::FinderGeometry{}, lzh::kParallelSampleBytes);
}

// Decodes the stream read through read and writes the bytes through write
// until at least `size` bytes are out (a final match is copied whole, so a
// damaged stream may give up to MAX_MATCH - 1 bytes more; callers compare).
// Returns false, and stops at once, when the stream ends too early: the
// decoder needed more than MAX_BYTES_PAST_END bytes beyond its end.
// A size of 0 or less reads and writes nothing. Never reads or writes outside
// its own tables, whatever the stream holds.
template <class Read, class Write>
    requires LzhReader<std::remove_reference_t<Read>> && LzhWriter<std::remove_reference_t<Write>>
bool LzhDecode(std::int32_t size, Read&& read, Write&& write) {
    using namespace lzh;
    auto tables = AllocateTables<DecoderTables>();
    HuffmanModel& model = tables->model;
    std::uint8_t* ring = tables->RingBuffer;
    BitReader<std::remove_reference_t<Read>> in(read);
    model.StartModel();
    std::memset(ring, RING_FILL, START_POS);
    std::memset(ring + START_POS, 0, sizeof tables->RingBuffer - START_POS);

    unsigned r = START_POS;
    RingOutput<std::remove_reference_t<Write>> out(write, ring, r);
    std::int64_t count = 0;  // may pass size by a match's length
    DecodeMode grown = DecodeMode::Skewed;
    bool lasted = true;
    try {
        while (count < size) {
            // Tokens up to the size or the next hand-over, whichever comes
            // first, and while young, up to the end of youth.
            const std::int64_t stop = std::min<std::int64_t>(size, count + std::min<std::int64_t>(out.Room(r), MODE_RUN_BYTES));
            unsigned swaps = 0;
            unsigned tokens = 0;
            if (model.Young()) {
                do DecodeToken<DecodeMode::Young>(model, in, ring, r, count, swaps, out);
                while (count < stop && model.Young());
            } else {
                if (grown == DecodeMode::Even) {
                    do DecodeToken<DecodeMode::Even>(model, in, ring, r, count, swaps, out), ++tokens;
                    while (count < stop);
                } else {
                    do DecodeToken<DecodeMode::Skewed>(model, in, ring, r, count, swaps, out), ++tokens;
                    while (count < stop);
                }
                // The next run goes the way that suits this one.
                grown = swaps * EVEN_SWAPS_PER[1] >= tokens * EVEN_SWAPS_PER[0] ? DecodeMode::Even
                                                                                : DecodeMode::Skewed;
            }
            out.Pass(r);
        }
    } catch (const StreamOverrun&) {
        lasted = false;  // the tokens decoded before it still go out
    }
    out.HandOver(r);
    // The last tokens may have taken bits past the allowance with no refill after them.
    return lasted && !in.Overrun();
}

// The same with the std::function callback types.
void LzhEncode(const LzhReadCallback& read, const LzhWriteCallback& write);
bool LzhDecode(std::int32_t size, const LzhReadCallback& read, const LzhWriteCallback& write);

}  // namespace compression
