// SPDX-License-Identifier: MIT
// The compressed file format of Tlzrw1: the one place that fixes its
// constants and reads and writes its fields. A compressed file is an 8-byte
// header (identifier, uncompressed size; little-endian) and a payload: for
// "WRZL" LZRW1/KH blocks, each framed by its encoded length; for "!HZL" the
// LZH stream.
//
// Nothing here throws: GetMethod and GetHeader give none for bytes that are
// no compressed file's header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "compression/LZRW1KHFormat.h"
#include "platform/LittleEndian.h"

namespace compression::lzrw1file {

// Identifier at offset 0: "WRZL" for an LZRW1/KH payload, "!HZL" for LZH.
constexpr std::uint32_t kIdLzrw1KH = 0x4C5A5257;  // bytes 57 52 5A 4C
constexpr std::uint32_t kIdLzh = 0x4C5A4821;      // bytes 21 48 5A 4C
constexpr std::size_t kIdSize = 4;
// Uncompressed size at offset 4: signed 32-bit, so files of 2 GiB or more
// cannot be recorded.
constexpr std::size_t kSizeOffset = kIdSize;
constexpr std::size_t kSizeFieldSize = 4;
constexpr std::size_t kHeaderSize = kIdSize + kSizeFieldSize;
constexpr std::int64_t kMaxFileSize = 0x7FFFFFFF;
// LZRW1/KH payload: blocks, each a 16-bit little-endian encoded length
// followed by that many bytes of one encoded block.
constexpr std::size_t kBlockLengthSize = 2;
// Size of each of the two working buffers of an operation.
constexpr std::size_t kBufferSize = lzrw1kh::kBufferSize;  // 32784
// Piece of the input per block, and block size of the LZH file streaming.
constexpr std::size_t kBlockSize = lzrw1kh::kMaxBlockSize;  // 32768

// The payload's algorithm, as the identifier names it.
enum class Method : std::uint8_t { Lzrw1KH, Lzh };

constexpr std::uint32_t IdOf(Method method) { return method == Method::Lzrw1KH ? kIdLzrw1KH : kIdLzh; }

// The fields, each at the start of `p`. GetMethod gives nullopt for an
// identifier of neither algorithm: not a compressed file.
inline std::optional<Method> GetMethod(const std::uint8_t* p) {
    const std::uint32_t id = platform::le::GetU32(p);
    if (id == kIdLzrw1KH) return Method::Lzrw1KH;
    if (id == kIdLzh) return Method::Lzh;
    return std::nullopt;
}
inline void PutMethod(std::uint8_t* p, Method method) { platform::le::PutU32(p, IdOf(method)); }
inline std::int32_t GetSize(const std::uint8_t* p) { return static_cast<std::int32_t>(platform::le::GetU32(p)); }
inline void PutSize(std::uint8_t* p, std::int32_t size) { platform::le::PutU32(p, static_cast<std::uint32_t>(size)); }
inline std::size_t GetBlockLength(const std::uint8_t* p) { return platform::le::GetU16(p); }
inline void PutBlockLength(std::uint8_t* p, std::size_t length) {
    platform::le::PutU16(p, static_cast<std::uint16_t>(length));
}

// The whole header: kHeaderSize bytes at `p`.
struct Header {
    Method method;
    std::int32_t size;  // uncompressed size
};
inline std::optional<Header> GetHeader(const std::uint8_t* p) {
    const std::optional<Method> method = GetMethod(p);
    if (!method) return std::nullopt;
    return Header{*method, GetSize(p + kSizeOffset)};
}
inline void PutHeader(std::uint8_t* p, const Header& header) {
    PutMethod(p, header.method);
    PutSize(p + kSizeOffset, header.size);
}

}  // namespace compression::lzrw1file
