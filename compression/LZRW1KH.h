// SPDX-License-Identifier: MIT
// LZRW1/KH: a byte-aligned LZ77 block coder with a run item. Each block of at
// most 32768 bytes is coded on its own; the block layout is fixed by the
// compressed files and pack archives that store it (see LZRW1KHFormat.h).
//
// Nothing here throws or reports through events: CompressBlock cannot fail,
// and DecompressBlock tells a malformed block in its result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "compression/LZRW1KHFormat.h"

namespace compression {

// Raised when the compressor's match table cannot be obtained.
class ELzrw1KHCompressor : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The encoder's match table: the latest source position per hash slot. It is
// refilled at the start of every block, so nothing carries over between blocks;
// keep one per compressor (or per call), never a shared one between threads.
struct MatchTable {
    std::array<std::uint16_t, lzrw1kh::kTableSlots> slots;
    // The eight source bytes at each slot's position (valid for the slots
    // the current block has set), so that the literal-or-copy choice and
    // most match lengths need no load from the candidate. Zeroed once so
    // that no read is of indeterminate memory.
    std::array<std::uint64_t, lzrw1kh::kTableSlots> heads{};
};

// Encodes source[0 .. size) (size <= 32768) into dest and returns the encoded
// length (at most size + 1). dest must hold at least size + 6 bytes and at
// least 3 (lzrw1kh::kBufferSize always suffices). Cannot fail.
std::size_t CompressBlock(const std::uint8_t* source, std::size_t size, std::uint8_t* dest,
                          MatchTable& table);

// Result of decoding one block: the decoded length, and whether the block was
// malformed (a copy reaching before the output's start, an item cut off at the
// end, or output beyond 32768 bytes or beyond the destination). A malformed
// block's size and dest contents are meaningless.
struct DecodeResult {
    std::size_t size = 0;
    bool malformed = false;
};

// Decodes one encoded block of `size` bytes into dest, which holds
// `destCapacity` bytes. Never reads source outside [0, size) nor writes dest
// outside [0, destCapacity), whatever the input. With destCapacity >=
// lzrw1kh::kBufferSize the decoder may use 16-byte copies throughout.
DecodeResult DecompressBlock(const std::uint8_t* source, std::size_t size, std::uint8_t* dest,
                             std::size_t destCapacity);

}  // namespace compression
