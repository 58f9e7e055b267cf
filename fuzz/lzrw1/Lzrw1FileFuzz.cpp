// Fuzz target for restoring compressed files: any bytes, written as a file,
// are restored by Tlzrw1::Decompress in the temporary folder. A failure must
// be one of the compressor's exceptions and leave no output file behind; a
// success leaves an output of the returned length. The same bytes, compressed
// in Fast mode and restored, must come back unchanged.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzfiles::ScratchFiles files("vantrel-fuzz-");
    const std::string& in = files.in;
    const std::string& out = files.out;
    fuzzfiles::WriteBytes(in, data, size);
    Tlzrw1 lz;
    lz.Visible = false;
    lz.InputFile = in;
    lz.OutputFile = out;
    if (!ClaimsHugeLzhOutput(data, size)) {
        try {
            std::int64_t restored = lz.Decompress();
            Check(platform::FileLength(out) == restored);
            platform::DeleteFile(out);
        } catch (const std::runtime_error&) {
            // ELzrw1Exception, or the LZH codec's own exception.
            Check(!platform::FileExists(out));
        }
    }

    const std::string& packed = files.packed;
    const std::string& back = files.restored;
    lz.CompressMode = TCompressMode::Fast;
    lz.OutputFile = packed;
    lz.Compress();
    lz.InputFile = packed;
    lz.OutputFile = back;
    Check(lz.Decompress() == static_cast<std::int64_t>(size));
    std::vector<std::uint8_t> restored = fuzzfiles::ReadBytes(back);
    Check(restored == std::vector<std::uint8_t>(data, data + size));
    files.RemoveAll();
    return 0;
}
