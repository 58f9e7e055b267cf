// SPDX-License-Identifier: MIT
// Fuzz target for restoring LZH compressed files: the input, behind an "!HZL"
// identifier and an uncompressed size taken from its first two bytes, is
// restored by Tlzrw1::Decompress in the temporary folder. A failure must be an
// exception of the compressor or codec and leave no output file; a success
// leaves an output of the recorded length. The input bytes, compressed in Good
// mode and restored, must come back unchanged.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "compression/LZRW1.h"
#include "fuzz/FuzzFiles.h"
#include "platform/FileSystem.h"

using compression::TCompressMode;
using compression::Tlzrw1;
using fuzzfiles::Check;
using fuzzfiles::ReadBytes;
using fuzzfiles::WriteBytes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // An LZH stream has no end, so the recorded size (up to 48 KiB here, past
    // one output block) decides how much comes out; the first two input bytes
    // choose it.
    const std::uint32_t claimed = (data[0] | (std::uint32_t{data[1]} << 8)) * 3 / 4;
    std::vector<std::uint8_t> file = {'!', 'H', 'Z', 'L'};
    for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>(claimed >> shift));
    file.insert(file.end(), data + 2, data + size);
    static const fuzzfiles::ScratchFiles files("vantrel-fuzz-lzh-");
    const std::string& in = files.in;
    const std::string& out = files.out;
    WriteBytes(in, file);

    Tlzrw1 lz;
    lz.Visible = false;
    lz.InputFile = in;
    lz.OutputFile = out;
    try {
        Check(lz.Decompress() == static_cast<std::int64_t>(claimed));
        Check(platform::FileLength(out) == static_cast<std::int64_t>(claimed));
        platform::DeleteFile(out);
    } catch (const std::runtime_error&) {
        // ELzrw1Exception (the size check): nothing may be left behind.
        Check(!platform::FileExists(out));
    }

    const std::vector<std::uint8_t> plain(data + 2, data + size);
    const std::string& plainPath = files.plain;
    const std::string& packed = files.packed;
    const std::string& back = files.restored;
    WriteBytes(plainPath, plain);
    lz.CompressMode = TCompressMode::Good;
    lz.InputFile = plainPath;
    lz.OutputFile = packed;
    lz.Compress();
    lz.InputFile = packed;
    lz.OutputFile = back;
    Check(lz.Decompress() == static_cast<std::int64_t>(plain.size()));
    Check(ReadBytes(back) == plain);
    files.RemoveAll();
    return 0;
}
