// SPDX-License-Identifier: MIT
// Compression mode advice of Tlzrw1: judges from two 32768-byte samples, at a
// third and two thirds of the file, whether the fast LZRW1/KH coder packs the
// file well enough (Fast) or the stronger LZH coder should be used (Good).
// Auto mode of Compress asks it once per file.
#include <memory>
#include <new>
#include <string>

#include "compression/LZRW1.h"
#include "compression/LZRW1KH.h"

namespace compression {

namespace {
// Files shorter than three samples are always given Good.
constexpr std::int64_t kSampleSize = lzrw1file::kBlockSize;
constexpr std::int64_t kMinSampledLength = 3 * kSampleSize;  // 98304
// Fast is advised when the samples pack below this share of their length.
constexpr std::int64_t kFastPercent = 40;
}  // namespace

TCompressMode Tlzrw1::Advise() {
    // Advise's captions are set whether or not Visible is true, and not repainted.
    SetCaption("Guessing best compression for : " + InputFile);
    OperationScope scope(*this);
    scope.AllocateBuffers("Lzrw1 : Cannot get memory for I/O Buffers");
    std::unique_ptr<MatchTable> table(new (std::nothrow) MatchTable);
    if (!table) throw ELzrw1Exception("Lzrw1 : Cannot get memory for I/O Buffers");
    const std::int64_t length = InputLength();
    if (!OpenInput())
        throw ELzrw1Exception("LZRWKH1 : Inputfile " + InputFile + " not found !");
    if (length < kMinSampledLength) {
        CompressMode = TCompressMode::Good;
        return TCompressMode::Good;
    }

    // Reads and encodes the sample at `offset` (a multiple of the sample size);
    // returns the bytes read and adds the encoded length to `packed`.
    std::int64_t packed = 0;
    auto sample = [&](std::int64_t offset) -> std::int64_t {
        offset &= ~(kSampleSize - 1);
        const std::int64_t count =
            inFile_.Seek(offset) ? inFile_.Read(inBuffer_.get(), kSampleSize) : -1;
        if (count < 0) throw ELzrw1Exception("Lzrw1/KH : READ ERROR ON " + InputFile + " !");
        LetMessagesRun();
        packed += static_cast<std::int64_t>(
            CompressBlock(inBuffer_.get(), static_cast<std::size_t>(count), outBuffer_.get(), *table));
        return count;
    };
    std::int64_t total = sample(length / 3);
    total += sample(2 * length / 3);
    // Both samples came back empty only if the file shrank since its length
    // was taken; that is a failed read, not a ratio.
    if (total == 0) throw ELzrw1Exception("Lzrw1/KH : READ ERROR ON " + InputFile + " !");

    const std::string percent = std::to_string(packed * 100 / total);
    if (packed < total * kFastPercent / 100) {
        SetCaption("My guess : Fast (" + percent + "%)");
        return TCompressMode::Fast;
    }
    SetCaption("My guess : Good (" + percent + "%)");
    return TCompressMode::Good;
}

}  // namespace compression
