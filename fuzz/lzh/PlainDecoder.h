// SPDX-License-Identifier: MIT
// A plain LZH decoder for the tests and fuzz targets to hold the fast one
// against: one bit at a time down the tree, one byte at a time through the
// ring, nothing taken ahead. Only the model's update is shared with the codec
// (the model has tests of its own). Past the end of the stream it reads 0 bits
// for as long as it is asked.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "compression/lzh.h"
#include "compression/lzhFormat.h"

namespace lzhfuzz {

struct PlainDecoded {
    std::vector<std::uint8_t> bytes;
    std::size_t bitsTaken = 0;  // how far into the stream (and past its end) it read
};

// Decodes until at least `size` bytes are out, as the codec does.
inline PlainDecoded PlainDecode(const std::uint8_t* data, std::size_t n, std::int32_t size) {
    namespace lzh = compression::lzh;
    PlainDecoded out;
    std::size_t& at = out.bitsTaken;
    auto bit = [&]() -> unsigned {
        const unsigned b = at / 8 < n ? (data[at / 8] >> (7 - at % 8)) & 1u : 0u;
        ++at;
        return b;
    };
    auto bits = [&](unsigned count) {
        unsigned v = 0;
        while (count-- > 0) v = (v << 1) | bit();
        return v;
    };
    auto model = std::make_unique<lzh::HuffmanModel>();
    model->StartModel();
    std::vector<std::uint8_t> ring(lzh::RING_SIZE, 0);
    for (unsigned k = 0; k < lzh::START_POS; ++k) ring[k] = lzh::RING_FILL;
    unsigned r = lzh::START_POS;
    while (static_cast<std::int64_t>(out.bytes.size()) < size) {
        unsigned node = model->Child(lzh::ROOT_NODE);
        while (node < lzh::NODE_COUNT) node = model->Child(node + bit());
        const unsigned symbol = node - lzh::NODE_COUNT;
        model->UpdateModel(symbol);
        if (symbol < lzh::LITERAL_COUNT) {
            ring[r] = static_cast<std::uint8_t>(symbol);
            out.bytes.push_back(ring[r]);
            r = (r + 1) & lzh::RING_MASK;
            continue;
        }
        // The offset's upper bits: the code of the next 8 bits says how many of them it takes.
        const std::size_t codeStart = at;
        const unsigned next8 = bits(lzh::OFFSET_CODE_MAX_BITS);
        at = codeStart + lzh::kOffsetDecode.length[next8];
        const unsigned offset = (static_cast<unsigned>(lzh::kOffsetDecode.high[next8]) << lzh::OFFSET_RAW_BITS) |
                                bits(lzh::OFFSET_RAW_BITS);
        const unsigned from = r - offset - 1;
        for (unsigned k = 0; k < symbol - lzh::LENGTH_SYMBOL_BIAS; ++k) {
            ring[r] = ring[(from + k) & lzh::RING_MASK];
            out.bytes.push_back(ring[r]);
            r = (r + 1) & lzh::RING_MASK;
        }
    }
    return out;
}

// Whether the codec's outcome for the stream agrees with the plain decoder's:
// it lasts exactly when the plain decoder read no more than the allowance
// past the end, and then gives the same bytes; otherwise the first of them.
inline bool AgreesWithPlainDecoder(const std::uint8_t* data, std::size_t n, std::int32_t size, bool lasted,
                                   const std::vector<std::uint8_t>& decoded) {
    const PlainDecoded plain = PlainDecode(data, n, size);
    if (lasted != (plain.bitsTaken <= 8 * (n + compression::lzh::MAX_BYTES_PAST_END))) return false;
    if (lasted) return decoded == plain.bytes;
    return decoded.size() <= plain.bytes.size() && std::equal(decoded.begin(), decoded.end(), plain.bytes.begin());
}

}  // namespace lzhfuzz
