// SPDX-License-Identifier: MIT
// Stored names between Windows-1252 and UTF-8.
#include "pack/cPackNames.h"

#include <array>
#include <cstdint>

namespace pack {

namespace {

// Code points of the bytes 0x80..0x9F in Windows-1252 (0xA0..0xFF are the
// code points of the same number). The undefined bytes keep their own number.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes one to three bytes, which is enough here because the largest value Windows1252ToUtf8
// passes is 0x2122. 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length;
        char32_t c, least;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, c = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, c = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, c = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // Subtracting cannot wrap because i is below the size here, and the test keeps the loop
        // below from reading past the end.
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        // The smallest value for each length catches overlong forms: C0 80 decodes to 0, below
        // 0x80. ED A0 80 decodes to 0xD800, a surrogate.
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (const char byte : text) {
        const auto b = static_cast<std::uint8_t>(byte);
        // Only 0x80..0x9F goes through the table, so the index stays within 0..31. Byte 0x80 gives
        // 0x20AC, while 0xE9 stands for itself.
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char32_t {b});
    }
    return out;
}

std::string DiskName(std::string_view stored) {
    // ASCII and empty names pass unchanged. A lone E9 at the end announces three bytes that are
    // not there, so the name is converted and E9 becomes C3 A9.
    return IsValidUtf8(stored) ? std::string(stored) : Windows1252ToUtf8(stored);
}

}  // namespace pack
