// Fuzz target for restoring compressed files: any bytes, written as a file,
// are restored by Tlzrw1::Decompress in the temporary folder. A failure must
// be one of the compressor's exceptions and leave no output file behind; a
// success leaves an output of the returned length. The same bytes, compressed
// in Fast mode and restored, must come back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "compression/LZRW1.h"
#include "platform/FileSystem.h"

namespace {

using compression::TCompressMode;
using compression::Tlzrw1;

void Check(bool condition) {
    if (!condition) std::abort();
}

// Scratch files of this process in the temporary folder. libFuzzer may end
// without running destructors, so every run removes its files itself.
struct ScratchFiles {
    std::string in, out, packed, restored;
    ScratchFiles() {
        const std::string base = platform::TempDirectory() + "/vantrel-fuzz-" + std::to_string(::getpid());
        in = base + ".in";
        out = base + ".out";
        packed = base + ".packed";
        restored = base + ".restored";
    }
    void RemoveAll() const {
        for (const std::string* path : {&in, &out, &packed, &restored}) platform::DeleteFile(*path);
    }
};

void WriteInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    Check(size == 0 || std::fwrite(data, 1, size, f) == size);
    Check(std::fclose(f) == 0);
}

std::vector<std::uint8_t> ReadBack(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    Check(f != nullptr);
    std::uint8_t buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

// An LZH stream carries no end: a few bytes claiming a size of 2 GiB really
// decode to 2 GiB. Such inputs are restored only up to a modest claimed size.
bool ClaimsHugeLzhOutput(const std::uint8_t* data, std::size_t size) {
    if (size < 8 || std::memcmp(data, "!HZL", 4) != 0) return false;
    const std::uint32_t claimed = data[4] | data[5] << 8 | data[6] << 16 | std::uint32_t{data[7]} << 24;
    return claimed > (1u << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFiles files;
    const std::string& in = files.in;
    const std::string& out = files.out;
    WriteInput(in, data, size);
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
    std::vector<std::uint8_t> restored = ReadBack(back);
    Check(restored == std::vector<std::uint8_t>(data, data + size));
    files.RemoveAll();
    return 0;
}
