// The LZH codec's byte callbacks over memory, for the fuzz targets: a source
// reading a byte array and a sink collecting into a vector.
#pragma once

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

}  // namespace lzhfuzz
