// SPDX-License-Identifier: MIT
// Fuzz target for the LZRW1/KH block decoder: any bytes are decoded into a
// destination exactly as large as the decoder may use (so any stray write is
// caught), a well-formed result is at most 32768 bytes and decodes the same
// into a destination of exactly its size, and a small destination (size
// taken from the input's length) is never overrun; and the input, taken as a
// source block, must come back unchanged through the encoder and the decoder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "compression/LZRW1KH.h"

namespace {

using namespace compression;

void Check(bool condition) {
    if (!condition) std::abort();
}

void DecodeArbitrary(const std::uint8_t* data, std::size_t size) {
    if (size > lzrw1kh::kMaxEncodedSize + 64) size = lzrw1kh::kMaxEncodedSize + 64;
    // Copy the input so that a read past its end is caught.
    std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size]);
    if (size) std::memcpy(block.get(), data, size);
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[lzrw1kh::kBufferSize]);
    DecodeResult first = DecompressBlock(block.get(), size, out.get(), lzrw1kh::kBufferSize);

    // A destination below the decoder's 24-byte moves, or just above them.
    const std::size_t small = size % 37;
    std::unique_ptr<std::uint8_t[]> tight(new std::uint8_t[small + 1]);
    DecodeResult cramped = DecompressBlock(block.get(), size, tight.get(), small);
    if (!first.malformed && first.size <= small) {
        Check(!cramped.malformed && cramped.size == first.size);
        Check(std::memcmp(out.get(), tight.get(), first.size) == 0);
    } else {
        Check(cramped.malformed);
    }

    if (first.malformed) return;
    Check(first.size <= lzrw1kh::kMaxBlockSize);
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[first.size + 1]);
    DecodeResult second = DecompressBlock(block.get(), size, exact.get(), first.size);
    Check(!second.malformed && second.size == first.size);
    Check(std::memcmp(out.get(), exact.get(), first.size) == 0);
}

void RoundTrip(const std::uint8_t* data, std::size_t size) {
    const std::size_t n = size < lzrw1kh::kMaxBlockSize ? size : lzrw1kh::kMaxBlockSize;
    static MatchTable table;
    // The documented minimum destination: n + 6 bytes, and at least 3.
    const std::size_t room = n + lzrw1kh::kEncoderOverrun < 3 ? 3 : n + lzrw1kh::kEncoderOverrun;
    std::unique_ptr<std::uint8_t[]> encoded(new std::uint8_t[room]);
    const std::size_t m = CompressBlock(data, n, encoded.get(), table);
    Check(m >= 1 && m <= n + 1);
    std::unique_ptr<std::uint8_t[]> decoded(new std::uint8_t[n + 1]);
    DecodeResult result = DecompressBlock(encoded.get(), m, decoded.get(), n);
    Check(!result.malformed && result.size == n);
    Check(n == 0 || std::memcmp(decoded.get(), data, n) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DecodeArbitrary(data, size);
    RoundTrip(data, size);
    return 0;
}
