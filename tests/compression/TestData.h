// SPDX-License-Identifier: MIT
// Test inputs for the compressors: random bytes from a named rng key, text-like
// data with repeats at every distance, runs of every length, and mixes. Every
// generator is deterministic in its key so a failure can be replayed: the
// randomized tests print their key, and take it from VANTREL_TEST_KEY.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace testdata {

using Bytes = std::vector<std::uint8_t>;

// The key of a randomized test: the number in VANTREL_TEST_KEY when it is set
// (to re-run a failure with the key it printed), else a fresh random one.
inline std::uint32_t TestKey() {
    const char* given = std::getenv("VANTREL_TEST_KEY");
    if (!given) return std::random_device{}();
    const std::string text = given;
    std::uint32_t key = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), key);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw std::invalid_argument("VANTREL_TEST_KEY is not a number from 0 to 4294967295: " + text);
    }
    return key;
}

inline Bytes Random(std::size_t n, std::uint64_t key) {
    std::mt19937_64 rng(key);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// Words from a small vocabulary with occasional fresh random bytes and runs:
// plenty of matches near and far, runs of lengths around 16, and literals.
inline Bytes Structured(std::size_t n, std::uint64_t key) {
    static const char* const kWords[] = {"the ",  "compressor ", "block ", "of ",  "a",
                                         "\n",    "    ",        "int ",   "{}\n", "0x4C5A5257",
                                         "file ", "return ",     ";\n",    "==",   "lzrw1 "};
    std::mt19937_64 rng(key);
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        unsigned pick = rng() % 20;
        if (pick < 15) {
            for (const char* p = kWords[pick]; *p; ++p) out.push_back(static_cast<std::uint8_t>(*p));
        } else if (pick < 17) {
            out.push_back(static_cast<std::uint8_t>(rng()));
        } else if (pick < 19) {
            out.insert(out.end(), 1 + rng() % 40, static_cast<std::uint8_t>(rng() % 4));
        } else if (out.size() > 20) {
            // A copy of an earlier stretch at a random distance (up to ~5000).
            std::size_t dist = 1 + rng() % std::min<std::size_t>(out.size(), 5000);
            std::size_t len = 1 + rng() % 30;
            for (std::size_t i = 0; i < len; ++i) out.push_back(out[out.size() - dist]);
        }
    }
    out.resize(n);
    return out;
}

inline Bytes Zeros(std::size_t n) { return Bytes(n, 0); }

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Repeat(const std::string& s, std::size_t times) {
    Bytes out;
    for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), s.begin(), s.end());
    return out;
}

inline Bytes Hex(const std::string& hex) {
    Bytes out;
    unsigned value = 0;
    int digits = 0;
    for (char ch : hex) {
        int d = (ch >= '0' && ch <= '9') ? ch - '0'
              : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
              : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                                         : -1;
        if (d < 0) continue;
        value = value * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<std::uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    return out;
}

inline std::string ToHex(const Bytes& bytes, std::size_t limit = 64) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        if (i) s += ' ';
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 15];
    }
    if (bytes.size() > limit) s += " ...";
    return s;
}

}  // namespace testdata
