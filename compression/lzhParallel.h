// The LZH encoder's match search on worker threads. The 256 match trees are
// independent of one another: inserting position r reads and changes only the
// tree of r's first byte, removing s only the tree that holds s, and a node's
// string does not change while the node is in a tree (the byte stored at s lies
// outside every node's string). So each tree's history, and every match it
// yields, is a function of the input alone. Each worker keeps its own copy of
// the ring, replays every store in input order, does the removes and inserts
// of the trees it owns only, and records the match found at each position it
// inserts. The coding thread feeds the input and takes the matches in input
// order; the stream is the same for any number of workers.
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
// hold the result window plus one look-ahead, so that the workers can always
// fill the window while the coding thread waits for it.
struct FinderGeometry {
    std::size_t inputBytes = std::size_t{1} << 18;
    std::size_t resultSlots = std::size_t{1} << 16;
    std::size_t batch = std::size_t{1} << 13;  // positions a worker runs between reports
};

// The parallel encoder first reads this much; shorter inputs are coded on one
// thread, and the part read balances the trees between the workers.
constexpr std::size_t kParallelSampleBytes = std::size_t{1} << 16;

class ParallelMatchFinder {
public:
    // Starts up to `workers` threads (fewer when the system refuses more; see
    // Workers()) and gives each a share of the trees, balanced by what each
    // tree cost the search over `sample`.
    ParallelMatchFinder(unsigned workers, std::span<const std::uint8_t> sample,
                        const FinderGeometry& geometry = {});
    // Stops the workers, also when the input was not finished.
    ~ParallelMatchFinder();
    ParallelMatchFinder(const ParallelMatchFinder&) = delete;
    ParallelMatchFinder& operator=(const ParallelMatchFinder&) = delete;

    unsigned Workers() const;

    // Contiguous free space for the next input bytes (empty while the input
    // buffer is full). Bytes written there count once Append is called.
    std::span<std::uint8_t> InputRoom();
    void Append(std::size_t count);
    // The input ends after the bytes appended so far.
    void EndOfInput();

    // Positions below the returned one have their matches recorded. The first
    // form returns at once; the second waits until position `position` is.
    std::int64_t Ready();
    std::int64_t WaitReady(std::int64_t position);
    // The coding thread is done with the input and the matches below `position`.
    void Consumed(std::int64_t position);

    // Input byte and packed match at `position`, which
    // must lie between the consumed and the ready positions.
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
    const std::uint8_t* owner_ = nullptr;         // worker of each first byte
    const std::uint32_t* const* results_ = nullptr;  // per worker, one slot per position
};

}  // namespace compression::lzh
