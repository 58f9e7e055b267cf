// The "PCK10" pack archive format: the one place that fixes its constants and
// the little-endian field helpers that read and write them. A volume is a
// 20-byte volume header, on volume 1 a pack header block (2-byte size + bytes),
// then entry records (13 fixed bytes + name) each followed by its stored bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pack::format {

// Volume header: signature (5), padding (3), stamp (double), volume number (int32).
constexpr std::array<char, 5> kSignature = {'P', 'C', 'K', '1', '0'};
constexpr std::size_t kSignatureOffset = 0;
constexpr std::size_t kPaddingOffset = 5;
constexpr std::size_t kPaddingSize = 3;
constexpr std::size_t kStampOffset = 8;
constexpr std::size_t kVolumeNumberOffset = 16;
constexpr std::size_t kVolumeHeaderSize = 20;

// Pack header block size field on volume 1 (unsigned 16-bit), then the block.
constexpr std::size_t kHeaderBlockSizeField = 2;

// Entry record: Size (int32), Attr (uint32), Time (uint32), name length (uint8), name.
constexpr std::size_t kEntrySizeOffset = 0;
constexpr std::size_t kEntryAttrOffset = 4;
constexpr std::size_t kEntryTimeOffset = 8;
constexpr std::size_t kEntryNameLengthOffset = 12;
constexpr std::size_t kEntryFixedSize = 13;
constexpr std::size_t kMaxNameLength = 255;
constexpr std::int64_t kMaxEntrySize = 0x7FFFFFFF;

// Folder separator inside stored names.
constexpr char kStoredSeparator = '\\';

// Unit of copying stored bytes.
constexpr std::size_t kBlockSize = 8192;

// Attribute bits that this system maps (the others pass through unchanged).
constexpr std::uint32_t kAttrReadOnly = 0x01;
constexpr std::uint32_t kAttrArchive = 0x20;

inline void PutU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutU64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint16_t GetU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetU32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline std::uint64_t GetU64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline void PutDouble(std::uint8_t* p, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    PutU64(p, bits);
}
inline double GetDouble(const std::uint8_t* p) {
    std::uint64_t bits = GetU64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

}  // namespace pack::format
