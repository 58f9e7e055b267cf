// LZRW1/KH block encoder and decoder.
#include "compression/LZRW1KH.h"

#include <algorithm>
#include <cstring>

namespace compression {

using namespace lzrw1kh;

namespace {

inline std::uint32_t HashIndex(const std::uint8_t* p) {
    std::uint32_t v = ((std::uint32_t{p[0]} << 4) ^ p[1]) << 4 ^ p[2];
    return ((v * kHashMultiplier) >> 4) & (kTableSlots - 1);
}

std::size_t StoreBlock(const std::uint8_t* source, std::size_t size, std::uint8_t* dest) {
    dest[0] = kFlagStored;
    if (size) std::memcpy(dest + 1, source, size);
    return size + 1;
}

}  // namespace

std::size_t CompressBlock(const std::uint8_t* source, std::size_t n, std::uint8_t* dest,
                          MatchTable& table) {
    std::fill(table.slots.begin(), table.slots.end(), kEmptySlot);
    dest[0] = kFlagCompressed;
    std::size_t x = 0, y = 3, z = 1;
    unsigned k = 0;
    std::uint32_t c = 0;
    while (x < n && y <= n) {
        if (k == kItemsPerGroup) {
            dest[z] = static_cast<std::uint8_t>(c >> 8);
            dest[z + 1] = static_cast<std::uint8_t>(c);
            z = y;
            y += 2;
            k = 0;
            c = 0;
        }
        std::size_t r = 1;
        while (r < kMaxRun && x + r < n && source[x + r] == source[x]) ++r;
        if (r >= kMinRun) {
            std::size_t v = r - kMinRun;
            dest[y] = 0;
            dest[y + 1] = static_cast<std::uint8_t>(v >> 8);
            dest[y + 2] = static_cast<std::uint8_t>(v);
            dest[y + 3] = source[x];
            y += 4;
            x += r;
            c = (c << 1) | 1;
        } else {
            bool match = false;
            if (x + 2 < n) {
                std::uint32_t h = HashIndex(source + x);
                std::uint32_t cand = table.slots[h];
                table.slots[h] = static_cast<std::uint16_t>(x);
                std::uint32_t d = static_cast<std::uint32_t>(x) - cand;
                if (d < kMaxOffset + 1) {
                    std::size_t len = 0;
                    while (len < kMaxMatch && x + len < n && source[x + len] == source[cand + len]) ++len;
                    if (len >= kMinMatch) {
                        std::uint32_t v = d * 16 + static_cast<std::uint32_t>(len - kMinMatch);
                        dest[y] = static_cast<std::uint8_t>(v >> 8);
                        dest[y + 1] = static_cast<std::uint8_t>(v);
                        y += 2;
                        x += len;
                        c = (c << 1) | 1;
                        match = true;
                    }
                }
            }
            if (!match) {
                dest[y++] = source[x++];
                c <<= 1;
            }
        }
        ++k;
    }
    c = k ? (c << (16 - k)) & 0xFFFF : 0;
    dest[z] = static_cast<std::uint8_t>(c >> 8);
    dest[z + 1] = static_cast<std::uint8_t>(c);
    if (y > n) return StoreBlock(source, n, dest);
    return y;
}

DecodeResult DecompressBlock(const std::uint8_t* source, std::size_t m, std::uint8_t* dest,
                             std::size_t destCapacity) {
    DecodeResult bad{0, true};
    const std::size_t limit = std::min(destCapacity, kMaxBlockSize);
    if (m <= 1) return {0, false};
    if (source[0] == kFlagStored) {
        if (m - 1 > limit) return bad;
        std::memcpy(dest, source + 1, m - 1);
        return {m - 1, false};
    }
    // A compressed block of two bytes holds no item: it decodes to nothing,
    // whatever its cut-off control word would have said.
    if (m < 3) return {0, false};
    std::size_t y = 3, x = 0;
    std::uint32_t c = (std::uint32_t{source[1]} << 8) | source[2];
    unsigned b = 16;
    while (y < m) {
        if (b == 0) {
            if (y + 2 > m) return bad;
            c = (std::uint32_t{source[y]} << 8) | source[y + 1];
            y += 2;
            b = 16;
            if (y >= m) return bad;  // a control word with no item after it
        }
        if (!(c & 0x8000)) {
            if (x >= limit) return bad;
            dest[x++] = source[y++];
        } else {
            if (y + 2 > m) return bad;
            std::uint32_t d = (std::uint32_t{source[y]} << 4) | (source[y + 1] >> 4);
            if (d == 0) {
                if (y + 4 > m) return bad;
                std::size_t count = ((std::size_t{source[y + 1]} << 8) | source[y + 2]) + kMinRun;
                if (count > limit - x) return bad;
                std::memset(dest + x, source[y + 3], count);
                x += count;
                y += 4;
            } else {
                std::size_t count = (source[y + 1] & 0x0F) + kMinMatch;
                if (d > x || count > limit - x) return bad;
                for (std::size_t i = 0; i < count; ++i) dest[x + i] = dest[x - d + i];
                x += count;
                y += 2;
            }
        }
        c = (c << 1) & 0xFFFF;
        --b;
    }
    return {x, false};
}

}  // namespace compression
