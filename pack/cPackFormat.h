// SPDX-License-Identifier: MIT
// The "PCK10" pack archive format: the one place that fixes its constants, and
// the field helpers that read and write them. A volume is a
// 20-byte volume header, on volume 1 a pack header block (2-byte size + bytes),
// then entry records (13 fixed bytes + name) each followed by its stored bytes.
//
// Nothing here throws: the helpers only read and write fields in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/LittleEndian.h"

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

// The field helpers of the whole project, under the names this format's code uses.
using platform::le::GetU16;
using platform::le::GetU32;
using platform::le::GetU64;
using platform::le::PutU16;
using platform::le::PutU32;
using platform::le::PutU64;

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
