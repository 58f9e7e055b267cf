// SPDX-License-Identifier: MIT
// The LZH codec's byte callbacks over memory, for the fuzz targets: a source
// reading a byte array and a sink collecting into a vector, one byte per call
// or (RunSource, RunSink) several.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzhfuzz {

struct Source {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    void operator()(std::uint8_t* buffer, std::uint16_t, std::uint16_t& actual) {
        actual = pos < size ? 1 : 0;
        if (actual) *buffer = data[pos++];
    }
};

struct Sink {
    std::vector<std::uint8_t> bytes;
    void operator()(const std::uint8_t* buffer, std::uint16_t, std::uint16_t&) { bytes.push_back(*buffer); }
};

// Answers a request for several bytes with fewer now and then (1, 2, 3, 1,
// 2, 3, ... at most), as a buffered file does at the end of a block.
struct RunSource {
    static constexpr bool kManyBytes = true;
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    std::size_t calls = 0;
    void operator()(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
        std::size_t n = std::min<std::size_t>({count, size - pos, calls++ % 4 == 3 ? count : 1 + calls % 3});
        for (std::size_t k = 0; k < n; ++k) buffer[k] = data[pos + k];
        pos += n;
        actual = static_cast<std::uint16_t>(n);
    }
};

struct RunSink {
    static constexpr bool kManyBytes = true;
    std::vector<std::uint8_t> bytes;
    void operator()(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t&) {
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
};

}  // namespace lzhfuzz
