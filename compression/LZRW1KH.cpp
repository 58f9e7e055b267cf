// SPDX-License-Identifier: MIT
// LZRW1/KH block encoder and decoder.
//
// Both run in one pass without allocating. The encoder computes the hash of
// every position ahead in one vectorised pass, and its match table keeps the
// first eight source bytes of each slot's position beside it, so the
// per-position work is the table probe, one 8-byte compare and one branch
// for literal or copy, with no load from the candidate unless the match is
// longer than eight bytes (a branch-free choice was measured no faster: it
// makes every position wait for the previous one's loads). It codes a group
// of items at a time where neither the block's end nor the output's limit can
// come within the group, so an item tests neither. It compares 8 bytes at a
// time when measuring runs and matches. The decoder's main loop
// moves the literals before each copy as one 16-byte move (the control word
// tells how many) and copies matches in 8- or 16-byte steps where the offset
// allows; an exact loop with byte steps takes over near the ends of its
// buffers. Every bound is checked, so a malformed block is reported instead
// of reading or writing outside them.
#include "compression/LZRW1KH.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace compression {

using namespace lzrw1kh;

namespace {

// Eight bytes as a little-endian word: byte p[i] is bits 8i..8i+7 on any host.
inline std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

inline void Copy8(std::uint8_t* dst, const std::uint8_t* src) { std::memcpy(dst, src, 8); }
inline void Copy16(std::uint8_t* dst, const std::uint8_t* src) { std::memcpy(dst, src, 16); }

// Number of equal leading bytes of two words from Load64 (8 when equal).
inline std::size_t EqualBytes(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t diff = a ^ b;
    return diff ? static_cast<std::size_t>(std::countr_zero(diff)) / 8 : 8;
}

// Length of the run of source[x] starting at x, of which the first `known`
// bytes are already known to be equal: at most kMaxRun and n - x.
inline std::size_t RunLength(const std::uint8_t* source, std::size_t x, std::size_t known,
                             std::size_t n) {
    const std::size_t max = std::min<std::size_t>(kMaxRun, n - x);
    const std::uint64_t pattern = source[x] * 0x0101010101010101ull;
    std::size_t r = known;
    while (r + 8 <= max) {
        std::size_t eq = EqualBytes(Load64(source + x + r), pattern);
        r += eq;
        if (eq < 8) return r;
    }
    while (r < max && source[x + r] == source[x]) ++r;
    return r;
}

// Length of the common prefix of source+x and source+candidate, at most
// kMaxMatch and n - x (candidate < x).
inline std::size_t MatchLength(const std::uint8_t* source, std::size_t candidate, std::size_t x,
                               std::size_t n) {
    const std::uint8_t* a = source + x;
    const std::uint8_t* b = source + candidate;
    if (x + kMaxMatch <= n) {
        std::size_t eq = EqualBytes(Load64(a), Load64(b));
        if (eq < 8) return eq;
        eq = EqualBytes(Load64(a + 8), Load64(b + 8));
        if (eq < 8) return 8 + eq;
        return 16 + (a[16] == b[16] ? 1 + (a[17] == b[17]) : 0);
    }
    const std::size_t max = std::min<std::size_t>(kMaxMatch, n - x);
    std::size_t len = 0;
    while (len < max && a[len] == b[len]) ++len;
    return len;
}

std::size_t StoreBlock(const std::uint8_t* source, std::size_t size, std::uint8_t* dest) {
    dest[0] = kFlagStored;
    if (size) std::memcpy(dest + 1, source, size);
    return size + 1;
}

// The slot of three bytes: bits 4..15 of the product, which depend only on
// its low 16 bits; keeping only those lets the compiler work in 16-bit lanes
// (eight positions to a 128-bit vector in FillHashes).
inline std::uint32_t Hash(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2) {
    static_assert(kTableSlots == 1 << 12);
    const std::uint16_t v = static_cast<std::uint16_t>(((b0 << 4) ^ b1) << 4 ^ b2);
    return static_cast<std::uint16_t>(std::uint32_t{v} * kHashMultiplier) >> 4;
}

// hashes[i] = the slot of position i, for i < count (count + 2 source bytes).
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize")))
#endif
void FillHashes(const std::uint8_t* source, std::size_t count, std::uint16_t* hashes) {
    for (std::size_t i = 0; i < count; ++i)
        hashes[i] = static_cast<std::uint16_t>(Hash(source[i], source[i + 1], source[i + 2]));
}

inline void PutBe16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

// The state of one encoding pass and the item writers that the main loop and
// the loop near the block's end share.
struct Encoder {
    const std::uint8_t* source;
    std::size_t n;
    std::uint8_t* dest;
    std::uint16_t* slots;
    std::size_t x = 0;  // source position
    std::size_t y = 3;  // output position
    std::size_t z = 1;  // position of the current control word
    unsigned k = 0;     // items in the current group
    std::uint32_t c = 0;  // control bits, newest lowest; only the low 16 are written

    // Writes the full group's control word and opens the next group.
    void OpenGroup() {
        PutBe16(dest + z, c);
        z = y;
        y += kControlWordSize;
        k = 0;
    }
    // Starts an item: opens a new group after 16 items.
    void BeginItem() {
        if (k == kItemsPerGroup) OpenGroup();
        ++k;
    }
    void Run(std::size_t r) {
        const std::size_t v = r - kMinRun;
        dest[y] = 0;
        dest[y + 1] = static_cast<std::uint8_t>(v >> 8);
        dest[y + 2] = static_cast<std::uint8_t>(v);
        dest[y + 3] = source[x];
        y += kRunItemSize;
        x += r;
        c = (c << 1) | 1;
    }
    void Copy(std::uint32_t d, std::size_t len) {
        PutBe16(dest + y, d * 16 + static_cast<std::uint32_t>(len - kMinMatch));
        y += kCopyItemSize;
        x += len;
        c = (c << 1) | 1;
    }
    // The literal at x, which the caller may have loaded already.
    void Literal(std::uint8_t byte) {
        dest[y++] = byte;
        ++x;
        c <<= 1;
    }
    void Literal() { Literal(source[x]); }
    // Probes and updates the match table at x; returns the distance back to
    // the candidate. An empty slot (0xFFFF) lies "ahead" of x, so its unsigned
    // distance wraps far beyond the window: one test covers both cases.
    std::uint32_t Probe(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2) {
        return ProbeSlot(Hash(b0, b1, b2));
    }
    std::uint32_t ProbeSlot(std::uint32_t h) {
        const std::uint32_t d = static_cast<std::uint32_t>(x) - slots[h];
        slots[h] = static_cast<std::uint16_t>(x);
        return d;
    }
};

// The decoder's control word sits in the top half of a 32-bit word with a
// marker bit below it; each item shifts it left by one, so it equals
// kGroupDone once all 16 bits are used, and its count of leading zeros is the
// number of literals that come next (up to the next other item or the end of
// the group). It is never 0, so that count needs no zero test.
constexpr std::uint32_t kMarker = 0x8000;
constexpr std::uint32_t kGroupDone = 0x80000000;

inline std::uint32_t ControlWord(const std::uint8_t* p) {
    return ((std::uint32_t{p[0]} << 8 | p[1]) << 16) | kMarker;
}

// Marks a malformed block in FastDecode's output position.
constexpr std::size_t kFastMalformed = ~std::size_t{0};

// The decoder's main loop, run while a whole step fits in both buffers with
// room for its wide moves. A step takes the next control word if the group is
// used up, then the literals before the next copy or run (0 to 16 of them,
// moved as 16 bytes whatever their number, so the choice between literal and
// copy costs no branch), then that copy or run. It stops where the exact loop
// of DecompressBlock must take over, with c, y and x where it left them; a
// malformed item sets x to kFastMalformed.
void FastDecode(const std::uint8_t* source, std::size_t m, std::uint8_t* dest, std::size_t destCapacity,
                std::size_t limit, std::uint32_t& c, std::size_t& y, std::size_t& x) {
    // A step reads at most a control word, 16 literal bytes and a run item,
    // and writes at most 16 + 24 bytes, of which 16 + kMaxMatch are output.
    constexpr std::size_t kStepIn = kControlWordSize + 16 + kRunItemSize;
    constexpr std::size_t kStepWild = 16 + 24;
    constexpr std::size_t kStepOut = 16 + kMaxMatch;
    if (m < kStepIn || destCapacity < kStepWild || limit < kStepOut) return;
    const std::size_t lastY = m - kStepIn;
    const std::size_t lastX = std::min(destCapacity - kStepWild, limit - kStepOut);
    while (y <= lastY && x <= lastX) {
        if (c == kGroupDone) {
            c = ControlWord(source + y);
            y += kControlWordSize;
        }
        const unsigned literals = static_cast<unsigned>(__builtin_clz(c));
        Copy16(dest + x, source + y);
        x += literals;
        y += literals;
        c <<= literals;
        if (c == kGroupDone) continue;  // the group ended with literals
        c <<= 1;
        const std::uint32_t b0 = source[y], b1 = source[y + 1];
        const std::size_t d = b0 << 4 | b1 >> 4;
        std::uint8_t* out = dest + x;
        if (d >= 8 && d <= x) {
            const std::uint8_t* from = out - d;
            if (d >= 16) {
                Copy16(out, from);
            } else {
                Copy8(out, from);
                Copy8(out + 8, from + 8);
            }
            Copy8(out + 16, from + 16);
            x += (b1 & 0x0F) + kMinMatch;
            y += kCopyItemSize;
        } else if (d == 0) {
            const std::size_t count = ((b1 & 0x0F) << 8 | source[y + 2]) + kMinRun;
            if (count > limit - x) {
                x = kFastMalformed;
                return;
            }
            std::memset(out, source[y + 3], count);
            x += count;
            y += kRunItemSize;
        } else if (d > x) {
            x = kFastMalformed;
            return;
        } else {
            // An offset below 8: byte by byte in increasing order, so the
            // copy repeats the last d bytes.
            const std::uint8_t* from = out - d;
            const std::size_t count = (b1 & 0x0F) + kMinMatch;
            for (std::size_t i = 0; i < count; ++i) out[i] = from[i];
            x += count;
            y += kCopyItemSize;
        }
    }
}

// Codes the item at e.x, where at least kMinRun bytes remain: a run, a copy
// or a literal, and moves e.x past it. The group is the caller's.
[[gnu::always_inline]] inline void CodeItem(Encoder& e, MatchTable& table, const std::uint16_t* hashes,
                                            std::size_t n) {
    const std::uint8_t* source = e.source;
    const std::uint64_t w = Load64(source + e.x);
    // A run item needs 16 equal bytes; test them whole before measuring. The
    // eight bytes of w are equal exactly when turning it by a byte gives w.
    if (w == std::rotr(w, 8) && Load64(source + e.x + 8) == w) {
        e.Run(RunLength(source, e.x, kMinRun, n));
        return;
    }
    const std::uint32_t h = hashes[e.x];
    const std::uint32_t d = e.ProbeSlot(h);
    const std::uint64_t head = table.heads[h];
    table.heads[h] = w;
    // One branch decides literal or copy, with no load from the
    // candidate: its first eight bytes come with its slot, and both
    // tests are folded into one word (d >> 12 is 0 exactly inside the
    // window, which also rules out a head left from an earlier block).
    const std::uint64_t diff = w ^ head;
    if (((diff & 0xFFFFFF) | (d >> 12)) == 0) {
        const std::size_t len = diff ? EqualBytes(w, head) : MatchLength(source, e.x - d, e.x, n);
        e.Copy(d, len);
        return;
    }
    e.Literal(static_cast<std::uint8_t>(w));
}

}  // namespace

std::size_t CompressBlock(const std::uint8_t* source, std::size_t n, std::uint8_t* dest,
                          MatchTable& table) {
    std::fill(table.slots.begin(), table.slots.end(), kEmptySlot);
    dest[0] = kFlagCompressed;
    Encoder e{source, n, dest, table.slots.data()};
    // The slot of every position that the main loop may probe, computed ahead
    // in one pass that the compiler vectorises.
    std::uint16_t hashes[kMaxBlockSize];
    FillHashes(source, n >= kMinRun ? n - kMinRun + 1 : 0, hashes);

    // Main loop, a group at a time: the rest of the current group (or a new
    // one) is coded while at least 16 bytes remain at each item, so a run is
    // tested a word at a time without looking past the block, and while the
    // group's items, at most kRunItemSize bytes each, cannot take the output
    // past n. Each item then costs no test of the group or of the output.
    while (e.x + kMinRun <= n) {
        const bool opens = e.k == kItemsPerGroup;
        const std::size_t y = opens ? e.y + kControlWordSize : e.y;
        const unsigned room = opens ? kItemsPerGroup : kItemsPerGroup - e.k;
        if (y + room * kRunItemSize > n) break;
        if (opens) e.OpenGroup();
        const std::size_t lastX = n - kMinRun;
        unsigned done = 0;
        do {
            ++done;
            CodeItem(e, table, hashes, n);
        } while (done < room && e.x <= lastX);
        e.k += done;
    }
    // The same an item at a time, testing both, while at least 16 bytes remain.
    while (e.x + kMinRun <= n && e.y <= n) {
        e.BeginItem();
        CodeItem(e, table, hashes, n);
    }
    // Near the end: fewer than 16 bytes, so no run item is possible, and the
    // last two positions cannot start a match.
    while (e.x < n && e.y <= n) {
        e.BeginItem();
        if (e.x + 2 < n) {
            const std::uint32_t d = e.Probe(source[e.x], source[e.x + 1], source[e.x + 2]);
            if (d <= kMaxOffset) {
                const std::size_t len = MatchLength(source, e.x - d, e.x, n);
                if (len >= kMinMatch) {
                    e.Copy(d, len);
                    continue;
                }
            }
        }
        e.Literal();
    }
    PutBe16(dest + e.z, e.k ? e.c << (kItemsPerGroup - e.k) : 0);
    if (e.y > n) return StoreBlock(source, n, dest);
    return e.y;
}

DecodeResult DecompressBlock(const std::uint8_t* source, std::size_t m, std::uint8_t* dest,
                             std::size_t destCapacity) {
    constexpr DecodeResult kMalformed{0, true};
    const std::size_t limit = std::min(destCapacity, kMaxBlockSize);
    if (m <= 1) return {0, false};
    if (source[0] == kFlagStored) {
        if (m - 1 > limit) return kMalformed;
        std::memcpy(dest, source + 1, m - 1);
        return {m - 1, false};
    }
    // A compressed block of two bytes holds no item: it decodes to nothing,
    // whatever its cut-off control word would have said.
    if (m < 3) return {0, false};

    std::uint32_t c = ControlWord(source + 1);
    std::size_t y = 3, x = 0;
    FastDecode(source, m, dest, destCapacity, limit, c, y, x);
    if (x == kFastMalformed) return kMalformed;
    // The 16- and 24-byte moves may write beyond an item's end; they are used
    // only while x <= wildEnd, where all of them fit in the destination.
    constexpr std::size_t kWild = 24;
    const bool wildRoom = destCapacity >= kWild;
    const std::size_t wildEnd = wildRoom ? destCapacity - kWild : 0;

    while (y < m) {
        if (c == kGroupDone) {
            // A control word must be whole and followed by an item.
            if (m - y <= kControlWordSize) return kMalformed;
            c = ControlWord(source + y);
            y += kControlWordSize;
        }
        if (!(c & 0x80000000u)) {
            // Literals, as many as the control word says follow in a row; the
            // block may end among them.
            std::size_t count = std::min<std::size_t>(static_cast<unsigned>(__builtin_clz(c)), m - y);
            if (count > limit - x) return kMalformed;
            if (y + 16 <= m && wildRoom && x <= wildEnd) {
                Copy16(dest + x, source + y);
            } else {
                std::memcpy(dest + x, source + y, count);
            }
            x += count;
            y += count;
            c <<= count;
            continue;
        }
        c <<= 1;
        if (m - y < kCopyItemSize) return kMalformed;
        const std::uint32_t b0 = source[y], b1 = source[y + 1];
        const std::size_t d = b0 << 4 | b1 >> 4;
        if (d != 0) {
            const std::size_t count = (b1 & 0x0F) + kMinMatch;
            if (d > x || count > limit - x) return kMalformed;
            std::uint8_t* out = dest + x;
            const std::uint8_t* from = out - d;
            if (wildRoom && x <= wildEnd && d >= 8) {
                if (d >= 16) {
                    Copy16(out, from);
                    Copy8(out + 16, from + 16);
                } else {
                    Copy8(out, from);
                    Copy8(out + 8, from + 8);
                    Copy8(out + 16, from + 16);
                }
            } else if (d == 1) {
                std::memset(out, out[-1], count);
            } else {
                // Byte by byte in increasing order: an overlapping copy
                // repeats the last d bytes.
                for (std::size_t i = 0; i < count; ++i) out[i] = from[i];
            }
            x += count;
            y += kCopyItemSize;
        } else {
            if (m - y < kRunItemSize) return kMalformed;
            const std::size_t count = ((b1 & 0x0F) << 8 | source[y + 2]) + kMinRun;
            if (count > limit - x) return kMalformed;
            std::memset(dest + x, source[y + 3], count);
            x += count;
            y += kRunItemSize;
        }
    }
    return {x, false};
}

}  // namespace compression
