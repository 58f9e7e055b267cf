// SPDX-License-Identifier: MIT
// The base fixture of the file compressor tests: a fresh temporary folder and
// a Tlzrw1, with Compress and Decompress from one path to another.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "compression/LZRW1.h"
#include "tests/compression/TempDir.h"

namespace testdata {

class CompressorTest : public ::testing::Test {
protected:
    TempDir dir;
    compression::Tlzrw1 lz;

    std::int64_t Compress(const std::string& in, const std::string& out) {
        lz.InputFile = in;
        lz.OutputFile = out;
        return lz.Compress();
    }
    std::int64_t Decompress(const std::string& in, const std::string& out) {
        lz.InputFile = in;
        lz.OutputFile = out;
        return lz.Decompress();
    }
};

}  // namespace testdata
