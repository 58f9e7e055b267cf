// SPDX-License-Identifier: MIT
// The LZH encoder's match search on several threads. The 256 match trees are
// independent of one another: inserting position r reads and changes only the
// tree of r's first byte, removing s only the tree that holds s, and a node's
// string does not change while the node is in a tree (the byte stored at s lies
// outside every node's string). So each tree's history, and every match it
// yields, is a function of the input alone. Each thread keeps its own copy of
// the ring, replays every store in input order, does the removes and inserts
// of the trees it owns only, and records the match found at each position it
// inserts. A tree may change hands where both threads have replayed up to the
// same position. The coding thread feeds the input and takes the matches in
// input order; the stream is the same for any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace compression::lzh {

// A match as the finder records it: length (0 when none) above the offset.
constexpr unsigned kMatchOffsetBits = 12;
constexpr std::uint32_t PackMatch(unsigned length, unsigned offset) { return (length << kMatchOffsetBits) | offset; }
constexpr unsigned PackedLength(std::uint32_t match) { return match >> kMatchOffsetBits; }
constexpr unsigned PackedOffset(std::uint32_t match) { return match & ((1u << kMatchOffsetBits) - 1); }

// Sizes of the finder's shared buffers (powers of two). The input buffer must
// hold the result window plus one look-ahead, so that the threads can always
// fill the window while the coding thread waits for it.
struct FinderGeometry {
    std::size_t inputBytes = std::size_t{1} << 20;
    std::size_t resultSlots = std::size_t{1} << 19;
    std::size_t batch = std::size_t{1} << 14;  // positions a thread runs between reports
    // Positions between two re-balancings of the trees (at most half the
    // result window is used, so that the search may run ahead of the coding).
    std::size_t stretch = std::size_t{1} << 18;
};

// The parallel encoder first reads this much; shorter inputs are coded on one
// thread.
constexpr std::size_t kParallelSampleBytes = std::size_t{1} << 16;

// The calling thread takes part in the search: it owns a share of the trees
// besides the coding, so that `threads` threads in all are busy. The trees are
// split by what an insert into each has cost so far and how often its first
// byte occurs in the stretch ahead, and the coding by the time it took; every
// few hundred KiB all threads stop at the same position (a checkpoint) and the
// calling thread moves whole trees between them.
class ParallelMatchFinder {
public:
    // Starts up to `threads - 1` worker threads (fewer when the system
    // refuses more; see Threads()) and gives each thread a first share of
    // the trees, by how often each byte occurs in `sample`.
    ParallelMatchFinder(unsigned threads, std::span<const std::uint8_t> sample,
                        const FinderGeometry& geometry = {});
    // Stops the workers, also when the input was not finished.
    ~ParallelMatchFinder();
    ParallelMatchFinder(const ParallelMatchFinder&) = delete;
    ParallelMatchFinder& operator=(const ParallelMatchFinder&) = delete;

    // Threads taking part, the calling one included (1: no worker started).
    unsigned Threads() const;

    // Contiguous free space for the next input bytes (empty while the input
    // buffer is full). Bytes written there count once Append is called.
    std::span<std::uint8_t> InputRoom();
    void Append(std::size_t count);
    // The input ends after the bytes appended so far.
    void EndOfInput();

    // Called by the coding thread, which is done with the input and the
    // matches below `coded`: runs a batch of its own share of the search when
    // it can, re-balances at a checkpoint, and returns the end of the
    // positions whose matches may be read now. Waits only when that end is
    // not past `coded` and `mayWait` is set (nothing else for it to do).
    std::int64_t Advance(std::int64_t coded, bool mayWait);

    // Input byte and packed match at `position`, which must lie between
    // `coded` and the end Advance returned last.
    std::uint8_t Byte(std::int64_t position) const { return input_[position & inputMask_]; }
    std::uint32_t Match(std::int64_t position) const {
        return results_[owner_[Byte(position)]][position & resultMask_];
    }

private:
    struct Shared;
    std::unique_ptr<Shared> shared_;
    // Views into the shared state for the coding thread's per-symbol reads.
    const std::uint8_t* input_ = nullptr;
    std::size_t inputMask_ = 0;
    std::size_t resultMask_ = 0;
    const std::uint8_t* owner_ = nullptr;            // thread of each first byte, at the coded positions
    const std::uint32_t* const* results_ = nullptr;  // per thread, one slot per position
};

}  // namespace compression::lzh
