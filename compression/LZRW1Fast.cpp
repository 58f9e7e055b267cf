// SPDX-License-Identifier: MIT
// LZRW1/KH file loops of Tlzrw1 (Fast mode).
//
// The payload is coded in batches of up to 32 blocks (1 MiB of uncompressed
// data). The calling thread reads a batch with one call, the blocks are coded
// by a work pool (the calling thread among them), and the calling thread
// writes the coded batch with one call and then shows the per-block progress
// texts exactly as a loop over single blocks would. A few batches are in
// flight at once, so reading and writing overlap with coding while memory
// stays bounded whatever the file's length. Every block is coded on its own,
// so the output is the same for every number of threads; and every failure
// is raised on the calling thread, which stops the workers on its way out.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "compression/LZRW1.h"
#include "platform/Threads.h"
#include "platform/WorkPool.h"

namespace compression {

namespace {

constexpr std::size_t kBlock = lzrw1file::kBlockSize;
constexpr std::size_t kBatchBlocks = 32;
// More threads than this are not started, whatever Threads asks for.
constexpr unsigned kMaxThreads = 256;
constexpr std::size_t kMaxBatchesInFlight = 8;
// A block as the payload frames it: length field and encoded block.
constexpr std::size_t kMaxFramedBlock = lzrw1file::kBlockLengthSize + lzrw1kh::kMaxEncodedSize;
// Room for one block in a compressed batch: the framing and the encoder's
// working room beyond the block.
constexpr std::size_t kEncodeRoom = lzrw1file::kBlockLengthSize + lzrw1kh::kBufferSize;

[[noreturn]] void SizesDoNotMatch() {
    throw ELzrw1Exception("Lzrw1/KH : Sizes do not match !! Corruption");
}

std::unique_ptr<std::uint8_t[]> Allocate(std::size_t bytes, const char* noMemoryMessage) {
    std::unique_ptr<std::uint8_t[]> p(new (std::nothrow) std::uint8_t[bytes]);
    if (!p) throw ELzrw1Exception(noMemoryMessage);
    return p;
}

unsigned ThreadCount(unsigned requested) { return std::min(platform::ThreadCount(requested), kMaxThreads); }

// Threads that restore a file. A block decodes in a few microseconds, less
// than handing it to another thread costs (the pool's lock, a wake-up, the
// block's bytes moving between two cores' caches), so unless more are asked
// for the calling thread decodes alone, reading and writing in turn.
unsigned DecodeThreads(unsigned requested) { return requested == 0 ? 1 : ThreadCount(requested); }

// Blocks per batch for `length` bytes of uncompressed data: fewer than a full
// batch for a short file, so that small files take small buffers.
std::size_t BatchBlocks(std::int64_t length) {
    const std::int64_t blocks = (length + static_cast<std::int64_t>(kBlock) - 1) / static_cast<std::int64_t>(kBlock);
    return static_cast<std::size_t>(std::clamp<std::int64_t>(blocks, 1, kBatchBlocks));
}

// One batch at a time with a single thread (read, code, write in turn);
// otherwise enough to keep every thread coding while the caller reads and writes.
std::size_t BatchesInFlight(unsigned threads) {
    return threads == 1 ? 1 : std::min<std::size_t>(threads + 1, kMaxBatchesInFlight);
}

// Drives a ring of batch slots: fill(slot) reads the next batch into a free
// slot and returns false when nothing follows it; its jobs are then queued.
// drain(slot) writes the oldest batch once it is coded and returns false when
// the payload ended there. An exception from either leaves at once; the
// caller's pool, destroyed before the slots, stops the coding.
template <typename Slot, typename Fill, typename Drain>
void RunBatches(platform::WorkPool& workers, std::vector<Slot>& slots, Fill fill, Drain drain) {
    std::size_t head = 0, inFlight = 0;
    bool more = true;
    for (;;) {
        while (more && inFlight < slots.size()) {
            Slot& slot = slots[(head + inFlight) % slots.size()];
            more = fill(slot);
            workers.Submit(slot.work, slot.jobs);
            ++inFlight;
        }
        if (inFlight == 0) return;
        Slot& oldest = slots[head];
        workers.Wait(*oldest.work);
        head = (head + 1) % slots.size();
        --inFlight;
        if (!drain(oldest)) return;
    }
}

struct CompressSlot {
    std::unique_ptr<std::uint8_t[]> in;   // the batch's input, blocks back to back
    std::unique_ptr<std::uint8_t[]> out;  // each block framed at its own kEncodeRoom stride
    std::size_t size = 0;                 // input bytes in the batch
    bool readFailed = false;              // the read after the batch's input failed
    std::array<std::size_t, kBatchBlocks> framed{};
    std::size_t jobs = 0;  // blocks in the batch
    std::shared_ptr<platform::PoolJobs> work;
};

// How the input of a batch of blocks to restore ends.
enum class PayloadEnd {
    More,          // a full batch; more may follow
    Clean,         // the file ends where a length field would start
    ReadError,     // the file ends (or a read fails) inside a length field or a block
    LengthTooLarge // a length field beyond the longest encoded block
};

struct DecompressSlot {
    std::unique_ptr<std::uint8_t[]> in;   // framed blocks as read
    std::unique_ptr<std::uint8_t[]> out;  // each block decoded at its own kBlock stride
    std::size_t size = 0;                 // bytes in `in`
    std::size_t parsed = 0;               // bytes of `in` taken by the batch's blocks
    PayloadEnd end = PayloadEnd::More;
    std::array<std::size_t, kBatchBlocks> offset{}, length{};
    std::array<DecodeResult, kBatchBlocks> decoded{};
    std::size_t jobs = 0;  // blocks in the batch
    std::shared_ptr<platform::PoolJobs> work;
};

}  // namespace

void Tlzrw1::ShowKHProgress() {
    if (!Visible) return;
    ShowProgress("(LZRW1/KH) READ : " + std::to_string(BytesRead) +
                 "  WRITTEN : " + std::to_string(BytesWritten));
}

void Tlzrw1::WriteBlocks(const std::uint8_t* data, const BlockCounts* blocks, std::size_t count) {
    if (count == 0) return;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < count; ++i) total += static_cast<std::int64_t>(blocks[i].written);
    const std::int64_t written = OutFile.file().Write(data, static_cast<std::size_t>(total));
    // Progress as after each block's own write: only blocks written in full
    // are shown, then a short write fails.
    std::int64_t shown = 0;
    for (std::size_t i = 0; i < count; ++i) {
        shown += static_cast<std::int64_t>(blocks[i].written);
        if (shown > written) break;
        BytesRead += static_cast<std::int64_t>(blocks[i].read);
        BytesWritten += static_cast<std::int64_t>(blocks[i].written);
        ShowKHProgress();
    }
    CheckWrite(written, total);
}

void Tlzrw1::CompressKH() {
    const unsigned threads = ThreadCount(Threads);
    const std::size_t blocks = BatchBlocks(InFile.Size());
    std::vector<CompressSlot> slots(BatchesInFlight(threads));
    std::vector<MatchTable> tables(threads);
    platform::WorkPool workers(threads);

    auto fill = [&](CompressSlot& s) {
        if (!s.in) {
            s.in = Allocate(blocks * kBlock, "Lzrw1 : Cannot get memory for I/O Buffers");
            s.out = Allocate(blocks * kEncodeRoom, "Lzrw1 : Cannot get memory for I/O Buffers");
            s.work = std::make_shared<platform::PoolJobs>([&s, &tables](std::size_t i, unsigned worker) {
                const std::size_t n = std::min(kBlock, s.size - i * kBlock);
                std::uint8_t* framed = s.out.get() + i * kEncodeRoom;
                const std::size_t encoded = CompressBlock(s.in.get() + i * kBlock, n,
                                                          framed + lzrw1file::kBlockLengthSize, tables[worker]);
                lzrw1file::PutBlockLength(framed, encoded);
                s.framed[i] = lzrw1file::kBlockLengthSize + encoded;
            });
        }
        const std::int64_t count = InFile.Read(s.in.get(), blocks * kBlock);
        s.readFailed = count < 0;
        s.size = count < 0 ? 0 : static_cast<std::size_t>(count);
        if (count > 0) LetMessagesRun();
        s.jobs = (s.size + kBlock - 1) / kBlock;
        return s.size == blocks * kBlock;
    };

    auto drain = [&](CompressSlot& s) {
        // Close up the framed blocks: each moves down to where the one before it ends.
        std::array<BlockCounts, kBatchBlocks> counts;
        std::size_t end = 0;
        for (std::size_t i = 0; i < s.jobs; ++i) {
            std::memmove(s.out.get() + end, s.out.get() + i * kEncodeRoom, s.framed[i]);
            end += s.framed[i];
            counts[i] = {std::min(kBlock, s.size - i * kBlock), s.framed[i]};
        }
        if (OnPlainData && s.size > 0) OnPlainData(s.in.get(), s.size);
        WriteBlocks(s.out.get(), counts.data(), s.jobs);
        if (s.readFailed) throw ELzrw1Exception("Lzrw1/KH : READ ERROR ON " + InputFile + " !");
        return s.size == blocks * kBlock;
    };

    RunBatches(workers, slots, fill, drain);
}

void Tlzrw1::DecompressKH() {
    std::uint8_t field[lzrw1file::kSizeFieldSize];
    CheckRead(InFile.Read(field, sizeof field), sizeof field);
    BytesRead += 4;
    const auto size = lzrw1file::GetSize(field);

    const unsigned threads = DecodeThreads(Threads);
    const std::size_t blocks = BatchBlocks(size);
    std::vector<DecompressSlot> slots(BatchesInFlight(threads));
    platform::WorkPool workers(threads);
    DecompressSlot* previous = nullptr;

    auto fill = [&](DecompressSlot& s) {
        if (!s.in) {
            s.in = Allocate(blocks * kMaxFramedBlock, "Lzrw1 : no memory for I/O Buffers !!");
            s.out = Allocate(blocks * kBlock, "Lzrw1 : no memory for I/O Buffers !!");
            s.work = std::make_shared<platform::PoolJobs>([&s](std::size_t i, unsigned) {
                s.decoded[i] = DecompressBlock(s.in.get() + s.offset[i], s.length[i], s.out.get() + i * kBlock, kBlock);
            });
        }
        // The bytes after the previous batch's last block begin this one.
        std::size_t carried = 0;
        if (previous) {
            carried = previous->size - previous->parsed;
            std::memmove(s.in.get(), previous->in.get() + previous->parsed, carried);
        }
        previous = &s;
        const std::size_t room = blocks * kMaxFramedBlock;
        const std::int64_t count = InFile.Read(s.in.get() + carried, room - carried);
        const bool failed = count < 0;
        s.size = carried + (failed ? 0 : static_cast<std::size_t>(count));
        if (count > 0) LetMessagesRun();

        // Frame the blocks. A full read holds a whole batch of the longest
        // blocks, so a block is cut only where the input ends.
        std::size_t at = 0, n = 0;
        s.end = PayloadEnd::More;
        while (n < blocks) {
            const std::size_t left = s.size - at;
            if (left < lzrw1file::kBlockLengthSize) {
                s.end = left == 0 && !failed ? PayloadEnd::Clean : PayloadEnd::ReadError;
                break;
            }
            const std::size_t length = lzrw1file::GetBlockLength(s.in.get() + at);
            // A length beyond the longest block can only end in a size mismatch.
            if (length > lzrw1kh::kMaxEncodedSize) {
                s.end = PayloadEnd::LengthTooLarge;
                break;
            }
            if (left - lzrw1file::kBlockLengthSize < length) {
                s.end = PayloadEnd::ReadError;
                break;
            }
            s.offset[n] = at + lzrw1file::kBlockLengthSize;
            s.length[n] = length;
            at += lzrw1file::kBlockLengthSize + length;
            ++n;
        }
        s.parsed = at;
        s.jobs = n;
        return s.end == PayloadEnd::More;
    };

    auto drain = [&](DecompressSlot& s) {
        // Every block before the last decodes to kBlock bytes, so the blocks
        // that count lie back to back at their strides.
        std::array<BlockCounts, kBatchBlocks> counts;
        std::size_t n = 0, decoded = 0;
        bool corrupt = false, last = false;
        for (std::size_t i = 0; i < s.jobs && !last; ++i) {
            const DecodeResult& block = s.decoded[i];
            // A malformed block, or more output than the header records, can
            // only end in a size mismatch; say so before writing anything of it.
            if (block.malformed || BytesWritten + static_cast<std::int64_t>(decoded + block.size) > size) {
                corrupt = true;
                break;
            }
            counts[n++] = {lzrw1file::kBlockLengthSize + s.length[i], block.size};
            decoded += block.size;
            last = block.size < kBlock;
        }
        if (OnPlainData && decoded > 0) OnPlainData(s.out.get(), decoded);
        WriteBlocks(s.out.get(), counts.data(), n);
        if (corrupt) SizesDoNotMatch();
        // Bytes after the last block are never looked at.
        if (last) return false;
        switch (s.end) {
            case PayloadEnd::More: return true;
            case PayloadEnd::Clean: return false;
            case PayloadEnd::ReadError: RaiseReadError();
            case PayloadEnd::LengthTooLarge: SizesDoNotMatch();
        }
        return false;
    };

    RunBatches(workers, slots, fill, drain);
    if (BytesWritten != size) SizesDoNotMatch();
}

}  // namespace compression
