// SPDX-License-Identifier: MIT
// CRC-32 of the manifest records: every byte packed or restored with a
// manifest passes through it. On x86-64 processors with carry-less multiply,
// long runs are folded 64 bytes at a time with PCLMULQDQ down to 16 bytes
// that leave the same remainder, and zlib's table code finishes those and
// the tail; elsewhere zlib's code does all of it.
#include "pack/cPackManifest.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pack {

namespace {

// zlib takes its length as a 32-bit unsigned; longer buffers go in pieces.
std::uint32_t TableCrc32(std::uint32_t crc, const std::uint8_t* data, std::size_t count) {
    uLong value = crc;
    while (count > 0) {
        auto piece = static_cast<uInt>(std::min<std::size_t>(count, std::numeric_limits<uInt>::max()));
        value = ::crc32(value, data, piece);
        data += piece;
        count -= piece;
    }
    return static_cast<std::uint32_t>(value);
}

#if defined(__x86_64__)

// The generator polynomial of CRC-32 without its x^32 term, bit j standing
// for x^j.
constexpr std::uint64_t kPolynomial = 0x04C11DB7;

// x^n mod the generator, bit j standing for x^j.
constexpr std::uint64_t PowerMod(unsigned n) {
    std::uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (std::uint64_t {1} << 32)) r ^= (std::uint64_t {1} << 32) | kPolynomial;
    }
    return r;
}

// The multiplier that moves one half of a block forward: x^n mod the
// generator, n being the distance in bits plus 64 for a block's first (high)
// half and the distance alone for its second, in the CRC's reflected bit
// order (bit i of a 64-bit lane standing for x^(63-i)). Read that way, a
// carry-less product comes out multiplied by x, so the multiplier is
// x^(n-1) mod the generator.
constexpr std::uint64_t FoldConstant(unsigned n) {
    const std::uint64_t q = PowerMod(n - 1);  // degree 31 at most
    std::uint64_t reflected = 0;
    for (unsigned j = 0; j < 64; ++j)
        if (q & (std::uint64_t {1} << j)) reflected |= std::uint64_t {1} << (63 - j);
    return reflected;
}

constexpr std::array<std::uint64_t, 2> kFold512 = {FoldConstant(512 + 64), FoldConstant(512)};
constexpr std::array<std::uint64_t, 2> kFold128 = {FoldConstant(128 + 64), FoldConstant(128)};

// Folds 128 bits: the block `x` moved forward by the distance `k` was made for.
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i Constants(const std::array<std::uint64_t, 2>& k) {
    return _mm_set_epi64x(static_cast<long long>(k[1]), static_cast<long long>(k[0]));
}

// The CRC of at least 64 bytes. The register's start value is folded into
// the first four bytes, so that what is folded is the message's remainder
// alone; the 16 bytes left have the remainder of all that was folded.
__attribute__((target("pclmul,sse2"))) std::uint32_t FoldedCrc32(std::uint32_t crc, const std::uint8_t* data,
                                                                  std::size_t count) {
    const auto load = [](const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(~crc)));
    __m128i x1 = load(data + 16), x2 = load(data + 32), x3 = load(data + 48);
    data += 64;
    count -= 64;
    const __m128i k512 = Constants(kFold512);
    for (; count >= 64; data += 64, count -= 64) {
        x0 = _mm_xor_si128(Fold(x0, k512), load(data));
        x1 = _mm_xor_si128(Fold(x1, k512), load(data + 16));
        x2 = _mm_xor_si128(Fold(x2, k512), load(data + 32));
        x3 = _mm_xor_si128(Fold(x3, k512), load(data + 48));
    }
    const __m128i k128 = Constants(kFold128);
    x1 = _mm_xor_si128(Fold(x0, k128), x1);
    x2 = _mm_xor_si128(Fold(x1, k128), x2);
    x3 = _mm_xor_si128(Fold(x2, k128), x3);
    for (; count >= 16; data += 16, count -= 16) x3 = _mm_xor_si128(Fold(x3, k128), load(data));
    alignas(16) std::uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x3);
    // A register of zero for the 16 bytes: their start value is in them.
    return TableCrc32(TableCrc32(~std::uint32_t {0}, rest, sizeof rest), data, count);
}

// Below this, the table code is as quick.
constexpr std::size_t kFoldFrom = 128;

bool CanFold() {
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return can;
}

#endif

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t count) {
#if defined(__x86_64__)
    if (count >= kFoldFrom && CanFold()) return FoldedCrc32(crc, data, count);
#endif
    return TableCrc32(crc, data, count);
}

}  // namespace pack
