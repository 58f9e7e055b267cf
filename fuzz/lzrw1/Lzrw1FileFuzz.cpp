// SPDX-License-Identifier: MIT
// Fuzz target for restoring compressed files: any bytes, written as a file,
// are restored by Tlzrw1::Decompress in the temporary folder, with one thread
// and with several. A failure must be one of the compressor's exceptions and
// leave no output file behind; a success leaves an output of the returned
// length; both thread counts must end alike (the same message, or the same
// output). The same bytes, compressed in Fast mode with one thread and with
// several, must give the same file and come back unchanged.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "compression/LZRW1.h"
#include "fuzz/FuzzFiles.h"
#include "platform/FileSystem.h"

namespace {

using compression::TCompressMode;
using compression::Tlzrw1;
using fuzzfiles::Check;

// An LZH stream carries no end: a few bytes claiming a size of 2 GiB really
// decode to 2 GiB. Such inputs are restored only up to a modest claimed size.
bool ClaimsHugeLzhOutput(const std::uint8_t* data, std::size_t size) {
    namespace file = compression::lzrw1file;
    if (size < file::kHeaderSize) return false;
    const auto header = file::GetHeader(data);
    return header && header->method == file::Method::Lzh && static_cast<std::uint32_t>(header->size) > (1u << 20);
}


// Restores `in` into `out` with `threads` threads: the failure message, or ""
// and the output's bytes (then removed).
struct Outcome {
    std::string failure;
    std::vector<std::uint8_t> output;
    bool operator==(const Outcome&) const = default;
};

Outcome Restore(Tlzrw1& lz, const std::string& in, const std::string& out, unsigned threads) {
    lz.Threads = threads;
    lz.InputFile = in;
    lz.OutputFile = out;
    Outcome outcome;
    try {
        std::int64_t restored = lz.Decompress();
        Check(platform::FileLength(out) == restored);
        outcome.output = fuzzfiles::ReadBytes(out);
        platform::DeleteFile(out);
    } catch (const std::runtime_error& e) {
        // ELzrw1Exception, or the LZH codec's own exception.
        Check(!platform::FileExists(out));
        outcome.failure = e.what();
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzfiles::ScratchFiles files("vantrel-fuzz-");
    const std::string& in = files.in;
    const std::string& out = files.out;
    fuzzfiles::WriteBytes(in, data, size);
    Tlzrw1 lz;
    lz.Visible = false;
    if (!ClaimsHugeLzhOutput(data, size)) Check(Restore(lz, in, out, 1) == Restore(lz, in, out, 3));

    const std::string& packed = files.packed;
    const std::string& back = files.restored;
    lz.CompressMode = TCompressMode::Fast;
    lz.InputFile = in;
    lz.OutputFile = packed;
    lz.Threads = 1;
    lz.Compress();
    const std::vector<std::uint8_t> oneThread = fuzzfiles::ReadBytes(packed);
    lz.Threads = 3;
    lz.Compress();
    Check(fuzzfiles::ReadBytes(packed) == oneThread);
    lz.InputFile = packed;
    lz.OutputFile = back;
    Check(lz.Decompress() == static_cast<std::int64_t>(size));
    std::vector<std::uint8_t> restored = fuzzfiles::ReadBytes(back);
    Check(restored == std::vector<std::uint8_t>(data, data + size));
    files.RemoveAll();
    return 0;
}
