// SPDX-License-Identifier: MIT
// Constants of the LZRW1/KH block format: the flag byte, the item fields and the
// limits that bind the encoder and the decoder. One source of truth for both.
#pragma once

#include <cstddef>
#include <cstdint>

namespace compression::lzrw1kh {

// Flag byte at offset 0 of an encoded block.
constexpr std::uint8_t kFlagCompressed = 0x40;
constexpr std::uint8_t kFlagStored = 0x80;

// A source block holds at most this many bytes; a well-formed block never
// decodes to more.
constexpr std::size_t kMaxBlockSize = 32768;
// A stored block is one byte longer than its source, so no encoded block is
// longer than this.
constexpr std::size_t kMaxEncodedSize = kMaxBlockSize + 1;
// Block buffers of the file layer: a block plus room for the encoder's overrun
// and the decoder's 16-byte copies.
constexpr std::size_t kBufferSlack = 16;
constexpr std::size_t kBufferSize = kMaxBlockSize + kBufferSlack;
// While encoding n bytes the encoder may write up to dest[n + 5] before it
// falls back to a stored block.
constexpr std::size_t kEncoderOverrun = 6;

// Groups: one 16-bit big-endian control word, then up to 16 items.
constexpr unsigned kItemsPerGroup = 16;
constexpr std::size_t kControlWordSize = 2;

// Copy item: 16-bit big-endian value offset * 16 + (length - 3).
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 18;
constexpr unsigned kMaxOffset = 4095;
constexpr std::size_t kCopyItemSize = 2;

// Run item: 00, 16-bit big-endian count - 16, the byte. A copy's 12-bit offset
// field is never 0, which is what tells a run apart.
constexpr unsigned kMinRun = 16;
constexpr unsigned kMaxRun = 4095;                 // longest run the encoder writes
constexpr unsigned kMaxDecodedRun = 0x0FFF + kMinRun;  // longest run a decoder accepts
constexpr std::size_t kRunItemSize = 4;

// Match table: 4096 slots of 16-bit positions; kEmptySlot marks an unused slot.
constexpr std::size_t kTableSlots = 4096;
constexpr std::uint16_t kEmptySlot = 0xFFFF;
constexpr std::uint32_t kHashMultiplier = 40543;  // 0x9E5F

}  // namespace compression::lzrw1kh
