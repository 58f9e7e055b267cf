// SPDX-License-Identifier: MIT
// A plain, unoptimised transcription of the LZRW1/KH encoder, one step per rule
// of the format. The tests compare the production encoder against it on many
// inputs, so every shortcut taken for speed must give the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace reference {

// Walks the block once, trying a run, then a match, then a literal at each position. Up to 16
// items follow each two-byte control word at z, which is filled in once its group ends, while y is
// the next free output byte. Output longer than the input is dropped for a raw copy behind 0x80.
inline std::vector<std::uint8_t> CompressBlock(const std::vector<std::uint8_t>& src) {
    const std::size_t n = src.size();
    std::vector<std::uint16_t> table(4096, 0xFFFF);
    // The loop starts a step with y at most n, then may add 2 for a control word and 4 for a run.
    std::vector<std::uint8_t> dst(n + 6, 0);
    dst[0] = 0x40;
    std::size_t x = 0, y = 3, z = 1, k = 0;
    std::uint16_t c = 0;
    while (x < n && y <= n) {
        if (k == 16) {
            dst[z] = c >> 8;
            dst[z + 1] = c & 0xFF;
            z = y;
            y += 2;
            k = 0;
        }
        std::size_t r = 1;
        while (r < 4095 && x + r < n && src[x + r] == src[x]) ++r;
        // A run's second byte is at most 0x0F; a match whose first byte is 0 has distance 1 to 15,
        // so its second is at least 0x10.
        if (r >= 16) {
            dst[y] = 0;
            dst[y + 1] = (r - 16) >> 8;
            dst[y + 2] = (r - 16) & 0xFF;
            dst[y + 3] = src[x];
            y += 4;
            x += r;
            c = static_cast<std::uint16_t>(c * 2 + 1);
        } else {
            bool match = false;
            if (x + 2 < n) {  // fewer than 3 bytes left: no match possible
                std::uint32_t v = ((std::uint32_t{src[x]} << 4) ^ src[x + 1]) << 4;
                v ^= src[x + 2];
                std::uint32_t index = ((v * 40543u) >> 4) & 0x0FFF;
                std::uint32_t candidate = table[index];
                table[index] = static_cast<std::uint16_t>(x);
                if (candidate != 0xFFFF && x - candidate < 4096) {
                    std::size_t len = 0;
                    while (len < 18 && x + len < n && src[x + len] == src[candidate + len]) ++len;
                    if (len >= 3) {
                        // Distance 300 and length 18 give 4800 + 15 = 0x12CF, written as 12 CF.
                        std::uint32_t value = (x - candidate) * 16 + (len - 3);
                        dst[y] = value >> 8;
                        dst[y + 1] = value & 0xFF;
                        y += 2;
                        x += len;
                        c = static_cast<std::uint16_t>(c * 2 + 1);
                        match = true;
                    }
                }
            }
            if (!match) {
                dst[y++] = src[x++];
                c = static_cast<std::uint16_t>(c * 2);
            }
        }
        ++k;
    }
    // Moves the first item to the top bit: literal, match, literal gives 2 << 13 = 0x4000.
    c = k == 0 ? 0 : static_cast<std::uint16_t>(c << (16 - k));
    dst[z] = c >> 8;
    dst[z + 1] = c & 0xFF;
    if (y > n) {
        std::vector<std::uint8_t> stored{0x80};
        stored.insert(stored.end(), src.begin(), src.end());
        return stored;
    }
    dst.resize(y);
    return dst;
}

}  // namespace reference
