// SPDX-License-Identifier: MIT
// The compressed file header as readers outside Tlzrw1 (vpack list) see it:
// identifier and size decoded from their little-endian bytes, anything else
// refused, and the writer producing exactly the bytes the reader takes.
#include <gtest/gtest.h>

#include "compression/LZRW1Format.h"
#include "tests/compression/TestData.h"

namespace {

using compression::lzrw1file::GetBlockLength;
using compression::lzrw1file::GetHeader;
using compression::lzrw1file::Header;
using compression::lzrw1file::kHeaderSize;
using compression::lzrw1file::Method;
using compression::lzrw1file::PutBlockLength;
using compression::lzrw1file::PutHeader;

TEST(Lzrw1Format, HeaderBytes) {
    struct Case {
        const char* bytes;
        std::optional<Header> header;
    };
    const Case cases[] = {
        {"57 52 5A 4C 00 00 00 00", Header{Method::Lzrw1KH, 0}},
        {"21 48 5A 4C A0 86 01 00", Header{Method::Lzh, 100000}},
        {"57 52 5A 4C FF FF FF 7F", Header{Method::Lzrw1KH, 0x7FFFFFFF}},
        {"4C 5A 52 57 00 00 00 00", std::nullopt},  // identifier bytes reversed
        {"21 48 5A 4D 01 00 00 00", std::nullopt},
        {"50 43 4B 31 30 00 00 00", std::nullopt},  // a pack, not a compressed file
    };
    for (const Case& c : cases) {
        const auto bytes = testdata::Hex(c.bytes);
        const std::optional<Header> got = GetHeader(bytes.data());
        ASSERT_EQ(got.has_value(), c.header.has_value()) << c.bytes;
        if (!got) continue;
        EXPECT_EQ(got->method, c.header->method) << c.bytes;
        EXPECT_EQ(got->size, c.header->size) << c.bytes;
        std::uint8_t written[kHeaderSize];
        PutHeader(written, *c.header);
        EXPECT_EQ(std::vector<std::uint8_t>(written, written + kHeaderSize), bytes) << c.bytes;
    }
}

TEST(Lzrw1Format, BlockLengthIsLittleEndian) {
    std::uint8_t field[2];
    PutBlockLength(field, 32769);
    EXPECT_EQ(field[0], 0x01);
    EXPECT_EQ(field[1], 0x80);
    EXPECT_EQ(GetBlockLength(field), 32769u);
}

}  // namespace
