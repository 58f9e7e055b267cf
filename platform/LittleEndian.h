// SPDX-License-Identifier: MIT
// Little-endian fields in byte buffers, for every file format of the project:
// GetU16/32/64 read a field at p, PutU16/32/64 write one; byte p[i] holds bits
// 8i..8i+7 on any host (the compiler makes each a single load or store where
// the host allows). Header-only, and free of any other library.
//
// Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::le {

namespace detail {
template <typename T>
constexpr T Get(const std::uint8_t* p) {
    T v = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) v = static_cast<T>((v << 8) | p[i]);
    return v;
}
template <typename T>
constexpr void Put(std::uint8_t* p, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace detail

constexpr std::uint16_t GetU16(const std::uint8_t* p) { return detail::Get<std::uint16_t>(p); }
constexpr std::uint32_t GetU32(const std::uint8_t* p) { return detail::Get<std::uint32_t>(p); }
constexpr std::uint64_t GetU64(const std::uint8_t* p) { return detail::Get<std::uint64_t>(p); }
constexpr void PutU16(std::uint8_t* p, std::uint16_t v) { detail::Put(p, v); }
constexpr void PutU32(std::uint8_t* p, std::uint32_t v) { detail::Put(p, v); }
constexpr void PutU64(std::uint8_t* p, std::uint64_t v) { detail::Put(p, v); }

}  // namespace platform::le
