// SPDX-License-Identifier: MIT
// The match trees' operations: insertion with the longest-match search (its
// descent kept short on the critical chain of loads), removal, replacement by
// a full-length match, and moving a tree to another set.
#include "compression/lzhTrees.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace compression::lzh {

void MatchTrees::InitMatchTree() {
    std::memset(RingBuffer, RING_FILL, START_POS);
    // The look-ahead and the repeat behind the ring start cleared, so that
    // short inputs (whose comparisons run into unwritten bytes) always give
    // the same stream.
    std::memset(RingBuffer + START_POS, 0, sizeof RingBuffer - START_POS);
    for (unsigned b = 0; b < 256; ++b) Link[TREE_ROOT_BASE + b][1] = NO_NODE;
    for (unsigned p = 0; p <= NO_NODE; ++p) MatchParent[p] = NO_NODE;
}

namespace {

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint64_t ByteSwap(std::uint64_t v) { return __builtin_bswap64(v); }

static_assert(std::endian::native == std::endian::little,
              "the first differing byte is found from the low end of a loaded word");

// How the string at `candidate` compares with the key: the first offset at
// which they differ (MAX_MATCH when the first MAX_MATCH bytes agree), and
// whether the key is the greater there. The first `known` bytes (at least 1)
// are known to agree. Eight bytes per step: the ring's slack makes the
// overread harmless, and a difference found beyond MAX_MATCH is cut back.
struct Comparison {
    unsigned length;
    unsigned keyGreater;
};

Comparison Compare(const std::uint8_t* key, const std::uint8_t* candidate, unsigned known) {
    for (unsigned i = known; i < MAX_MATCH; i += 8) {
        const std::uint64_t k = Load64(key + i);
        const std::uint64_t c = Load64(candidate + i);
        if (k != c) {
            const unsigned at = i + static_cast<unsigned>(std::countr_zero(k ^ c)) / 8;
            // Read as big-endian numbers the words order like their bytes.
            return {at < MAX_MATCH ? at : MAX_MATCH, ByteSwap(k) > ByteSwap(c) ? 1u : 0u};
        }
    }
    return {MAX_MATCH, 0};
}

// Sixteen bytes read as one big-endian number, so that two windows order
// like their bytes.
__extension__ using Window = unsigned __int128;
constexpr unsigned kWindowBytes = sizeof(Window);
static_assert(RING_SLACK >= kWindowBytes, "a window may start at the last byte of a string");

Window LoadWindow(const std::uint8_t* p) {
    return (static_cast<Window>(ByteSwap(Load64(p))) << 64) | ByteSwap(Load64(p + 8));
}

// How many leading bytes of the windows at `key` and `candidate` (loaded as
// k and c) agree: kWindowBytes when all do. Off the descent's chain, so
// counted with the fewest instructions: one byte compare of the windows where
// SSE2 is there, else the first differing bit of the numbers, without a
// branch (which half differs first depends on the data).
unsigned AgreeingBytes([[maybe_unused]] const std::uint8_t* key, [[maybe_unused]] const std::uint8_t* candidate,
                       [[maybe_unused]] Window k, [[maybe_unused]] Window c) {
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidate));
    const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    return static_cast<unsigned>(std::countr_one(equal));  // the bits above the lanes are 0
#else
    const Window x = k ^ c;
    if (x == 0) return kWindowBytes;
    const auto high = static_cast<std::uint64_t>(x >> 64);
    const auto low = static_cast<std::uint64_t>(x);
    // All ones when the high half agrees (masks: the compiler keeps them branch-free).
    const std::uint64_t highAgrees = std::uint64_t{0} - static_cast<std::uint64_t>(high == 0);
    const std::uint64_t word = high | (low & highAgrees);
    const auto skipped = static_cast<unsigned>(highAgrees & 64);
    return (static_cast<unsigned>(__builtin_clzll(word)) + skipped) / 8;
#endif
}

// The pointer as it is, computed before it is used: the compiler would fold
// its parts into the address of each load and add them once p is known.
const std::uint8_t* Materialized(const std::uint8_t* p) {
#if defined(__GNUC__)
    asm("" : "+r"(p));
#endif
    return p;
}

// One descent step's choices once the windows are compared: the link to
// follow (the right one, the high half of `links`, when the key is the
// greater, else the left one), the bound that `length` replaces (lower when
// going right, upper when going left) and the direction (1 = right). On
// x86-64 all are conditional moves on the borrow of the comparison itself, so
// that the next node's loads wait only for that, and none becomes a branch.
struct Turn {
    unsigned next;
    unsigned direction;
};

// The same choices for a known direction.
Turn TurnTo(unsigned direction, std::uint32_t links, unsigned length, unsigned& lower, unsigned& upper) {
    lower = direction != 0 ? length : lower;
    upper = direction != 0 ? upper : length;
    return {direction != 0 ? links >> 16 : links & 0xFFFF, direction};
}

Turn TakeTurn(Window key, Window candidate, std::uint32_t links, unsigned length, unsigned& lower,
              unsigned& upper) {
#if defined(__x86_64__)
    auto high = static_cast<std::uint64_t>(candidate >> 64);
    unsigned next = links & 0xFFFF;
    const unsigned right = links >> 16;
    std::uint8_t greater;
    // candidate - key borrows exactly when the key is the greater.
    asm("cmp %[keyLow], %[candidateLow]\n\t"
        "sbb %[keyHigh], %[high]\n\t"
        "cmovc %[right], %[next]\n\t"
        "cmovc %[length], %[lower]\n\t"
        "cmovnc %[length], %[upper]\n\t"
        "setc %[greater]"
        : [high] "+r"(high), [next] "+r"(next), [lower] "+r"(lower), [upper] "+r"(upper), [greater] "=q"(greater)
        : [keyLow] "r"(static_cast<std::uint64_t>(key)), [candidateLow] "r"(static_cast<std::uint64_t>(candidate)),
          [keyHigh] "r"(static_cast<std::uint64_t>(key >> 64)), [right] "r"(right), [length] "r"(length)
        : "cc");
    return {next, greater};
#else
    return TurnTo(key > candidate ? 1u : 0u, links, length, lower, upper);
#endif
}

}  // namespace

// The descent is a chain of dependent loads: each node's string decides which
// link to follow. To keep that chain short, the step's comparison reads a
// 16-byte window of both strings and orders them as two numbers, and the
// branch-free choice of the link waits only for that (TakeTurn); the match
// length, the bounds and the best score follow off the chain. The window
// starts at the common prefix known one step earlier, which is never more
// than the current one, so the next step's loads need not wait for this
// step's length either.
unsigned MatchTrees::InsertPosition(unsigned r) {
    const std::uint8_t* key = &RingBuffer[r];
    unsigned p = TREE_ROOT_BASE + key[0];
    unsigned direction = 1;  // 1 = right, 0 = left
    Link[r][0] = Link[r][1] = NO_NODE;
    // lower: common prefix length of the key with the nearest node passed on
    // the right (a lower bound of the current subtree); upper: the same for
    // the nearest node passed on the left (an upper bound). Every string
    // in the subtree lies between the two, so it shares at least the shorter
    // prefix with the key: comparing can start there and still finds the
    // same first difference. Along the descent that prefix never shrinks.
    unsigned lower = 1;
    unsigned upper = 1;
    unsigned start = 1;  // the prefix as it was one step earlier
    // The best match is kept as one score, length above the inverted
    // offset, so that longer wins and of equally long matches the nearest
    // wins. Lengths up to MATCH_THRESHOLD never count.
    constexpr unsigned kOffsetBits = 12;
    static_assert((1u << kOffsetBits) == RING_SIZE);
    unsigned bestScore = (MATCH_THRESHOLD << kOffsetBits) | RING_MASK;
    unsigned steps = 0;
    // Leaves the best match for the caller; returns the steps.
    const auto found = [&] {
        const unsigned bestLength = bestScore >> kOffsetBits;
        MatchLength = bestLength > MATCH_THRESHOLD ? bestLength : 0;
        MatchOffset = RING_MASK - (bestScore & RING_MASK);
        return steps;
    };
    unsigned next = Link[p][1];
    while (next != NO_NODE) {
        p = next;
        ++steps;
        const std::uint32_t links = LinkPair(p);
        const std::uint8_t* const candidate = Materialized(&RingBuffer[start]) + p;
        const Window k = LoadWindow(key + start);
        const Window c = LoadWindow(candidate);
        unsigned length;
        const unsigned prefix = std::min(lower, upper);
        const unsigned agreeing = AgreeingBytes(key + start, candidate, k, c);
        if (agreeing < kWindowBytes) [[likely]] {
            length = std::min(start + agreeing, MAX_MATCH);
            const Turn turn = TakeTurn(k, c, links, length, lower, upper);
            next = turn.next;
            direction = turn.direction;
        } else {
            const Comparison cmp = Compare(key, &RingBuffer[p], start + kWindowBytes);
            length = cmp.length;
            const Turn turn = TurnTo(cmp.keyGreater, links, length, lower, upper);
            next = turn.next;
            direction = turn.direction;
        }
        start = prefix;
        // RING_MASK - offset, where offset = ((r - p) mod RING_SIZE) - 1 and p != r.
        const unsigned inverted = (p - r) & RING_MASK;
        bestScore = std::max(bestScore, (length << kOffsetBits) | inverted);
        if (length == MAX_MATCH) [[unlikely]] {
            ReplaceNode(p, r);
            return found();
        }
    }
    Link[p][direction] = static_cast<std::uint16_t>(r);
    MatchParent[r] = static_cast<std::uint16_t>(p);
    return found();
}

// r takes p's place in the tree (a full-length match: p is no longer needed).
void MatchTrees::ReplaceNode(unsigned p, unsigned r) {
    const unsigned parent = MatchParent[p];
    const unsigned left = Link[p][0];
    const unsigned right = Link[p][1];
    MatchParent[r] = static_cast<std::uint16_t>(parent);
    Link[r][0] = static_cast<std::uint16_t>(left);
    Link[r][1] = static_cast<std::uint16_t>(right);
    MatchParent[left] = static_cast<std::uint16_t>(r);
    MatchParent[right] = static_cast<std::uint16_t>(r);
    const unsigned side = Link[parent][1] == p ? 1 : 0;
    Link[parent][side] = static_cast<std::uint16_t>(r);
    MatchParent[p] = NO_NODE;
}

void MatchTrees::RemovePosition(unsigned p) {
    if (MatchParent[p] == NO_NODE) return;
    unsigned q;
    if (Link[p][1] == NO_NODE) {
        q = Link[p][0];
    } else if (Link[p][0] == NO_NODE) {
        q = Link[p][1];
    } else {
        // The rightmost node of the left subtree replaces p.
        q = Link[p][0];
        if (Link[q][1] != NO_NODE) {
            do {
                q = Link[q][1];
            } while (Link[q][1] != NO_NODE);
            const unsigned qParent = MatchParent[q];
            const unsigned qLeft = Link[q][0];
            Link[qParent][1] = static_cast<std::uint16_t>(qLeft);
            MatchParent[qLeft] = static_cast<std::uint16_t>(qParent);
            Link[q][0] = Link[p][0];
            MatchParent[Link[p][0]] = static_cast<std::uint16_t>(q);
        }
        Link[q][1] = Link[p][1];
        MatchParent[Link[p][1]] = static_cast<std::uint16_t>(q);
    }
    const unsigned parent = MatchParent[p];
    MatchParent[q] = static_cast<std::uint16_t>(parent);
    const unsigned side = Link[parent][1] == p ? 1 : 0;
    Link[parent][side] = static_cast<std::uint16_t>(q);
    MatchParent[p] = NO_NODE;
}

void MatchTrees::MoveTree(unsigned b, MatchTrees& to) {
    const unsigned root = Link[TREE_ROOT_BASE + b][1];
    to.Link[TREE_ROOT_BASE + b][1] = static_cast<std::uint16_t>(root);
    Link[TREE_ROOT_BASE + b][1] = NO_NODE;
    // Every ring position is at most one node, so the stack never holds more.
    std::uint16_t pending[RING_SIZE];
    unsigned count = 0;
    if (root != NO_NODE) pending[count++] = static_cast<std::uint16_t>(root);
    while (count > 0) {
        const unsigned n = pending[--count];
        to.Link[n][0] = Link[n][0];
        to.Link[n][1] = Link[n][1];
        to.MatchParent[n] = MatchParent[n];
        MatchParent[n] = NO_NODE;
        for (const unsigned child : {Link[n][0], Link[n][1]})
            if (child != NO_NODE) pending[count++] = static_cast<std::uint16_t>(child);
    }
}

}  // namespace compression::lzh
