// LZH file streaming of Tlzrw1 (Good mode): the compress and decompress paths
// run the LZH codec over the open files, and the codec's byte callbacks buffer
// both files in blocks of 32768 bytes, keep the byte counters and show the
// progress once per block. The callbacks are handed to the codec as inlined
// function objects, so the per-byte hand-over stays a few instructions.
#include <algorithm>
#include <string>
#include <utility>

#include "compression/LZRW1.h"
#include "compression/lzh.h"
#include "platform/Hooks.h"
#include "platform/Threads.h"

namespace compression {

namespace {
constexpr std::uint16_t kFirstPos = 1;  // block positions are 1-based
constexpr std::size_t kBlock = lzrw1file::kBlockSize;
constexpr const char* kMsgSizesDiffer = "Lzrw1/LZH : Sizes do not match !! Corruption";
}  // namespace

void Tlzrw1::ShowLzhProgress() {
    ShowProgress("(LZH) READ : " + std::to_string(BytesRead) +
                 " WRITTEN : " + std::to_string(BytesWritten));
}

bool Tlzrw1::LzhReadBlock() {
    const std::int64_t count = InFile.Read(InBuffer.get(), kBlock);
    if (count < 0) throw ELzrw1Exception("Lzrw1/LZH : READ ERROR ON " + InputFile + " !");
    InBlockCount = static_cast<std::int32_t>(count);
    platform::ProcessMessages();
    BytesRead += count;
    if (LzhCompressing && OnPlainData && count > 0) OnPlainData(InBuffer.get(), static_cast<std::size_t>(count));
    ShowLzhProgress();
    if (count == 0) return false;
    InBlockPos = kFirstPos;
    return true;
}

void Tlzrw1::LzhRead(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    if (InBlockPos > InBlockCount && !LzhReadBlock()) {
        actual = 0;  // end of the file: every further call reads again and answers 0
        return;
    }
    // A request larger than the rest of the block gets the rest.
    const std::uint16_t n = static_cast<std::uint16_t>(
        std::min<std::int32_t>(count, InBlockCount - InBlockPos + 1));
    const std::uint8_t* from = InBuffer.get() + (InBlockPos - kFirstPos);
    for (std::uint16_t k = 0; k < n; ++k) buffer[k] = from[k];  // n is 1: no library call
    InBlockPos = static_cast<std::uint16_t>(InBlockPos + n);
    actual = n;
}

void Tlzrw1::LzhWriteBlock() {
    const std::int64_t waiting = OutBlockPos - kFirstPos;
    if (!LzhCompressing && OnPlainData && waiting > 0) OnPlainData(OutBuffer.get(), static_cast<std::size_t>(waiting));
    const std::int64_t written = waiting == 0 ? 0 : OutFile.file().Write(OutBuffer.get(), waiting);
    CheckWrite(written, waiting);
    BytesWritten += written;
}

// count == 0 writes out what the output buffer holds; otherwise the count
// bytes (at most one block; the codec passes one) are buffered.
void Tlzrw1::LzhWrite(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    if (count == 0) {
        LzhWriteBlock();
        ShowLzhProgress();
        return;
    }
    if (OutBlockPos > kBlock || OutBlockPos + count > kBlock + kFirstPos) {
        LzhWriteBlock();
        OutBlockPos = kFirstPos;
        ShowLzhProgress();
    }
    std::uint8_t* to = OutBuffer.get() + (OutBlockPos - kFirstPos);
    for (std::uint16_t k = 0; k < count; ++k) to[k] = buffer[k];  // count is 1: no library call
    OutBlockPos = static_cast<std::uint16_t>(OutBlockPos + count);
    actual = count;
}

// The codec's callbacks bound to this component. A byte within the current
// block is handed over inline; the calls that change blocks go through
// LzhRead and LzhWrite.
auto Tlzrw1::LzhCallbacks() {
    auto read = [this](std::uint8_t* b, std::uint16_t n, std::uint16_t& a) {
        if (n == 1 && InBlockPos <= InBlockCount) [[likely]] {
            *b = InBuffer[InBlockPos - kFirstPos];
            ++InBlockPos;
            a = 1;
            return;
        }
        LzhRead(b, n, a);
    };
    auto write = [this](const std::uint8_t* b, std::uint16_t n, std::uint16_t& a) {
        if (n == 1 && OutBlockPos <= kBlock) [[likely]] {
            OutBuffer[OutBlockPos - kFirstPos] = *b;
            ++OutBlockPos;
            a = 1;
            return;
        }
        LzhWrite(b, n, a);
    };
    return std::pair{read, write};
}

void Tlzrw1::CompressLzh() {
    auto [read, write] = LzhCallbacks();
    InBlockCount = 0;
    InBlockPos = kFirstPos;
    OutBlockPos = kFirstPos;
    LzhCompressing = true;
    LzhEncode(read, write, platform::ThreadCount(Threads));
    std::uint16_t actual = 0;
    LzhWrite(nullptr, 0, actual);
}

void Tlzrw1::DecompressLzh() {
    auto [read, write] = LzhCallbacks();
    std::uint8_t field[lzrw1file::kSizeFieldSize];
    CheckRead(InFile.Read(field, sizeof field), sizeof field);
    BytesRead += sizeof field;
    const std::int32_t size = lzrw1file::GetSize(field);

    InBlockPos = kFirstPos;
    InBlockCount = 0;
    OutBlockPos = kFirstPos;
    LzhCompressing = false;
    // A stream that ran out before the size was reached cannot restore to
    // that size: refused at once, like a wrong length.
    if (!LzhDecode(size, read, write)) throw ELzrw1Exception(kMsgSizesDiffer);
    std::uint16_t actual = 0;
    LzhWrite(nullptr, 0, actual);
    if (BytesWritten != size) throw ELzrw1Exception(kMsgSizesDiffer);
}

}  // namespace compression
