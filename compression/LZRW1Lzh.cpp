// SPDX-License-Identifier: MIT
// LZH file streaming of Tlzrw1 (Good mode): the compress and decompress paths
// run the LZH codec over the open files, and the codec's callbacks buffer both
// files in blocks of 32768 bytes, keep the byte counters and show the progress
// once per block. The callbacks are handed to the codec as inlined function
// objects, so the hand-over within a block stays a few instructions. With
// more than one thread, the block reads and writes themselves run on a thread
// of their own (OverlappedFiles); the blocks, counters, captions and hook
// calls stay on the calling thread, in the same order.
#include <algorithm>
#include <cstring>
#include <string>

#include "compression/LZRW1.h"
#include "compression/OverlappedFiles.h"
#include "compression/lzh.h"
#include "platform/Threads.h"

namespace compression {

namespace {
constexpr std::uint16_t kFirstPos = 1;  // block positions are 1-based
constexpr std::size_t kBlock = lzrw1file::kBlockSize;
constexpr const char* kMsgSizesDiffer = "Lzrw1/LZH : Sizes do not match !! Corruption";
// Overlapped transfers: blocks queued each way, and the least uncompressed
// data for which a thread of their own is started.
constexpr std::size_t kOverlapDepth = 4;
constexpr std::int64_t kOverlapMinBytes = 4 * static_cast<std::int64_t>(kBlock);
}  // namespace

void Tlzrw1::ShowLzhProgress() {
    ShowProgress("(LZH) READ : " + std::to_string(BytesRead) +
                 " WRITTEN : " + std::to_string(BytesWritten));
}

// Once a read has found the end, the codec's further calls (it reads a few
// bytes past the end of its stream) are answered without reading again.
bool Tlzrw1::LzhReadBlock() {
    if (inputEnded_) return false;
    const std::uint8_t* block = inBuffer_.get();
    const std::int64_t count = overlap_ ? overlap_->Read(block) : inFile_.Read(inBuffer_.get(), kBlock);
    if (count < 0) throw ELzrw1Exception("Lzrw1/LZH : READ ERROR ON " + InputFile + " !");
    inBlock_ = block;
    InBlockCount = static_cast<std::int32_t>(count);
    LetMessagesRun();
    BytesRead += count;
    if (lzhCompressing_ && OnPlainData && count > 0) OnPlainData(inBlock_, static_cast<std::size_t>(count));
    ShowLzhProgress();
    if (count == 0) {
        inputEnded_ = true;
        return false;
    }
    InBlockPos = kFirstPos;
    return true;
}

void Tlzrw1::LzhRead(std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    if (InBlockPos > InBlockCount && !LzhReadBlock()) {
        actual = 0;  // end of the file: every further call answers 0
        return;
    }
    // A request larger than the rest of the block gets the rest.
    const std::uint16_t n = static_cast<std::uint16_t>(
        std::min<std::int32_t>(count, InBlockCount - InBlockPos + 1));
    const std::uint8_t* from = inBlock_ + (InBlockPos - kFirstPos);
    for (std::uint16_t k = 0; k < n; ++k) buffer[k] = from[k];  // n is at most 8: no library call
    InBlockPos = static_cast<std::uint16_t>(InBlockPos + n);
    actual = n;
}

// With overlap_, the block is queued and counted as written; a write that
// fails there fails the next block's check, or the last one's.
void Tlzrw1::LzhWriteBlock(bool last) {
    const std::int64_t waiting = OutBlockPos - kFirstPos;
    if (!lzhCompressing_ && OnPlainData && waiting > 0) OnPlainData(outBlock_, static_cast<std::size_t>(waiting));
    std::int64_t written = 0;
    if (overlap_) {
        written = overlap_->Write(static_cast<std::size_t>(waiting), last);
        outBlock_ = overlap_->OutputBlock();
    } else if (waiting > 0) {
        written = outFile_.file().Write(outBlock_, waiting);
    }
    CheckWrite(written, waiting);
    BytesWritten += written;
}

// count == 0 writes out what the output block holds; otherwise the count
// bytes are buffered. A full block is written when the next byte arrives for
// it, so the file grows in whole blocks however the bytes are handed over.
void Tlzrw1::LzhWrite(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& actual) {
    if (count == 0) {
        LzhWriteBlock(true);
        ShowLzhProgress();
        return;
    }
    for (std::size_t done = 0; done < count;) {
        if (OutBlockPos > kBlock) {
            LzhWriteBlock(false);
            OutBlockPos = kFirstPos;
            ShowLzhProgress();
        }
        const std::size_t n = std::min<std::size_t>(count - done, kBlock + kFirstPos - OutBlockPos);
        std::memcpy(outBlock_ + (OutBlockPos - kFirstPos), buffer + done, n);
        OutBlockPos = static_cast<std::uint16_t>(OutBlockPos + n);
        done += n;
    }
    actual = count;
}

// The codec's callbacks bound to a component. They take several bytes per
// call from the decoder. Bytes within the current block are handed over
// inline; the calls that change blocks go through LzhRead and LzhWrite.
struct Tlzrw1::LzhFileRead {
    static constexpr bool kManyBytes = true;
    Tlzrw1& lz;
    void operator()(std::uint8_t* b, std::uint16_t n, std::uint16_t& a) const {
        const std::int32_t pos = lz.InBlockPos;
        if (pos + n - 1 <= lz.InBlockCount) [[likely]] {
            const std::uint8_t* from = lz.inBlock_ + (pos - kFirstPos);
            for (std::uint16_t k = 0; k < n; ++k) b[k] = from[k];
            lz.InBlockPos = static_cast<std::uint16_t>(pos + n);
            a = n;
            return;
        }
        lz.LzhRead(b, n, a);
    }
};

struct Tlzrw1::LzhFileWrite {
    static constexpr bool kManyBytes = true;
    Tlzrw1& lz;
    void operator()(const std::uint8_t* b, std::uint16_t n, std::uint16_t& a) const {
        const std::uint16_t pos = lz.OutBlockPos;
        if (n == 1 && pos <= kBlock) [[likely]] {  // the encoder's bytes
            lz.outBlock_[pos - kFirstPos] = *b;
            lz.OutBlockPos = static_cast<std::uint16_t>(pos + 1);
            a = 1;
            return;
        }
        lz.LzhWrite(b, n, a);
    }
};

// Reading and writing move to a thread of their own when Threads allows more
// than one, the data is long enough to repay starting it, and both files are
// regular (a FIFO or device may block a transfer for good, which an interrupt
// on this thread could not end).
void Tlzrw1::BeginLzhBlocks(std::int64_t plainBytes, bool compressing) {
    if (platform::ThreadCount(Threads) > 1 && plainBytes >= kOverlapMinBytes && inFile_.IsRegular() &&
        !outFile_.Special())
        overlap_ = OverlappedFiles::Start(inFile_, outFile_.file(), kBlock, kOverlapDepth);
    inBlock_ = inBuffer_.get();
    outBlock_ = overlap_ ? overlap_->OutputBlock() : outBuffer_.get();
    InBlockCount = 0;
    InBlockPos = kFirstPos;
    OutBlockPos = kFirstPos;
    inputEnded_ = false;
    lzhCompressing_ = compressing;
}

void Tlzrw1::EndLzhBlocks() {
    std::uint16_t actual = 0;
    LzhWrite(nullptr, 0, actual);
    overlap_.reset();
}

void Tlzrw1::CompressLzh() {
    BeginLzhBlocks(inFile_.Size(), true);
    LzhEncode(LzhFileRead{*this}, LzhFileWrite{*this}, platform::ThreadCount(Threads));
    EndLzhBlocks();  // before Compress reads on to check the input ended
}

void Tlzrw1::DecompressLzh() {
    std::uint8_t field[lzrw1file::kSizeFieldSize];
    CheckRead(inFile_.Read(field, sizeof field), sizeof field);
    BytesRead += sizeof field;
    const std::int32_t size = lzrw1file::GetSize(field);

    BeginLzhBlocks(size, false);
    // A stream that ran out before the size was reached cannot restore to
    // that size: refused at once, like a wrong length.
    if (!LzhDecode(size, LzhFileRead{*this}, LzhFileWrite{*this})) throw ELzrw1Exception(kMsgSizesDiffer);
    EndLzhBlocks();
    if (BytesWritten != size) throw ELzrw1Exception(kMsgSizesDiffer);
}

}  // namespace compression
