// SPDX-License-Identifier: MIT
// The parallel match finder: the calling thread and worker threads, each
// replaying the encoder's tree operations for its share of the 256 trees, and
// the hand-over of input and matches through two circular buffers.
//
// Position j (the j-th input byte) is processed by a thread as the one-thread
// encoder does it: for j > 0 the ring slot s = (j - 1) mod RING_SIZE leaves
// its tree and takes input byte j + 59 (when there is one), then j's ring
// position is inserted. Position 0 first stores the first look-ahead and
// inserts the 60 spaces before it. A thread may process j once byte j + 59 is
// in (or the input has ended), the coding thread has freed j's result slot,
// and j lies before the next checkpoint. At a checkpoint every thread has
// processed exactly the same positions, so the calling thread can move trees
// from one thread's structures to another's while the workers wait.
//
// The workers wait on `signal` (bumped by the calling thread whenever input,
// freed slots, the checkpoint or the stop change) and report each batch on
// `progress`, which the calling thread waits on when it has nothing to do.
// A notify makes a system call only for a thread that sleeps.
#include "compression/lzhParallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include "compression/lzhFormat.h"
#include "compression/lzhTrees.h"
#include "platform/Threads.h"

namespace compression::lzh {

namespace {

static_assert((1u << kMatchOffsetBits) == RING_SIZE);
constexpr unsigned kTrees = 256;

using Clock = std::chrono::steady_clock;
using Owners = std::array<std::uint8_t, kTrees>;

// One thread's part of the search: the calling thread's (index 0) or a worker's.
struct Part {
    explicit Part(std::size_t resultSlots) : results(new std::uint32_t[resultSlots]) {}
    MatchTrees trees;
    std::unique_ptr<std::uint32_t[]> results;
    std::array<bool, kTrees> owned{};
    // Counted since the last checkpoint and read there, while the thread waits.
    std::array<std::uint64_t, kTrees> cost{};  // per tree, in descent steps
    Clock::duration replaying{};
    // Positions processed; written by this part's thread only.
    alignas(64) std::atomic<std::int64_t> done{0};
    std::thread thread;
};

// The input as a thread sees it: the first `known` bytes are in, byte j at
// bytes[j & mask]. Past position 0, a thread at position j reads only bytes
// from j + 59 on: the coding thread may already have freed the bytes below (a
// match it codes may end past the positions the slowest thread has done).
struct InputView {
    const std::uint8_t* bytes;
    std::size_t mask;
    std::int64_t known;
    std::uint8_t At(std::int64_t j) const { return bytes[static_cast<std::size_t>(j) & mask]; }
};

// Positions of one work list: few enough that the first byte of every
// string it inserts is already in the ring when the list is made.
constexpr unsigned kListPositions = MAX_MATCH - 1;
static_assert(2 * kListPositions <= 256, "an operation fits in a byte");

// Does the stores of positions (stored, to] into the ring: position k stores
// input byte k + 59 (when it is in) at slot k - 1.
void StoreThrough(MatchTrees& trees, const InputView& input, std::int64_t& stored, std::int64_t to) {
    for (; stored < to; ++stored) {
        const std::int64_t k = stored + 1;
        if (k + MAX_MATCH - 1 < input.known)
            trees.Store(static_cast<unsigned>(k - 1) & RING_MASK, input.At(k + MAX_MATCH - 1));
    }
}

// The same, eight positions at a time, where the slots from `stored` on and
// the input bytes they take lie in one piece and are all in, and no slot
// below MAX_MATCH - 1 (which has a repeat) is written. The slots beyond `to`
// keep their bytes: those still belong to strings in the trees.
void StoreThroughInOnePiece(MatchTrees& trees, const InputView& input, std::int64_t& stored, std::int64_t to) {
    while (stored < to) {
        const auto count = static_cast<unsigned>(std::min<std::int64_t>(to - stored, 8));
        const std::uint64_t taken = ~std::uint64_t{0} >> (64 - 8 * count);
        std::uint64_t in, ring;
        std::uint8_t* slots = trees.RingBuffer + (static_cast<unsigned>(stored) & RING_MASK);
        std::memcpy(&in, input.bytes + (static_cast<std::size_t>(stored + MAX_MATCH) & input.mask), sizeof in);
        std::memcpy(&ring, slots, sizeof ring);
        ring = (in & taken) | (ring & ~taken);
        std::memcpy(slots, &ring, sizeof ring);
        stored += count;
    }
}

// Runs positions [from, to) on `trees` as described above: the removes and
// inserts concerning the trees `owned` marks, each insert reported as
// inserted(j, first byte, steps), and every store. The operations of a few
// positions are first listed without a branch on who owns what (that
// branch could not be predicted): an operation is its offset in the list
// times two, plus 1 for the insert. The trees are read from the ring before
// the stores of those positions: an insert's from its slot, a remove's from
// the slot it frees. A listed remove still checks the node: a full-length
// match may have replaced it. Only inserts read the ring, so the stores are
// done just before each, and the rest at the end of the list.
template <class Inserted>
void ReplayTrees(MatchTrees& trees, const InputView& input, std::int64_t from, std::int64_t to,
                 const std::array<bool, kTrees>& owned, Inserted inserted) {
    std::int64_t stored = from - 1;  // positions whose stores are done
    if (from == 0 && to > 0) {
        const auto look = static_cast<unsigned>(std::min<std::int64_t>(input.known, MAX_MATCH));
        for (unsigned k = 0; k < look; ++k) trees.Store(START_POS + k, input.At(k));
        if (owned[RING_FILL])
            for (unsigned i = 1; i <= MAX_MATCH; ++i) trees.InsertPosition(START_POS - i);
        const std::uint8_t first = trees.RingBuffer[START_POS];
        if (owned[first]) inserted(0, first, trees.InsertPosition(START_POS));
        stored = 0;
        from = 1;
    }
    std::uint8_t ops[2 * kListPositions];
    for (std::int64_t at = from; at < to; at += kListPositions) {
        const auto count = static_cast<unsigned>(std::min<std::int64_t>(to - at, kListPositions));
        // Eight-byte stores reach up to 7 slots and input bytes beyond the list's.
        const unsigned firstSlot = static_cast<unsigned>(at - 1) & RING_MASK;
        const std::size_t firstByte = static_cast<std::size_t>(at + MAX_MATCH - 1) & input.mask;
        const bool inOnePiece = firstSlot >= MAX_MATCH - 1 && firstSlot + count + 8 <= RING_SIZE &&
                                firstByte + count + 8 <= input.mask + 1 &&
                                at + count + MAX_MATCH + 8 <= input.known;
        unsigned listed = 0;
        for (unsigned k = 0; k < count; ++k) {
            const std::int64_t j = at + k;
            ops[listed] = static_cast<std::uint8_t>(2 * k);
            listed += owned[trees.RingBuffer[static_cast<unsigned>(j - 1) & RING_MASK]];
            ops[listed] = static_cast<std::uint8_t>(2 * k + 1);
            listed += owned[trees.RingBuffer[static_cast<unsigned>(START_POS + j) & RING_MASK]];
        }
        for (unsigned k = 0; k < listed; ++k) {
            const std::int64_t j = at + (ops[k] >> 1);
            if (ops[k] & 1) {
                if (inOnePiece) [[likely]]
                    StoreThroughInOnePiece(trees, input, stored, j);
                else
                    StoreThrough(trees, input, stored, j);
                const unsigned r = static_cast<unsigned>(START_POS + j) & RING_MASK;
                inserted(j, trees.RingBuffer[r], trees.InsertPosition(r));
            } else {
                const unsigned s = static_cast<unsigned>(j - 1) & RING_MASK;
                if (trees.Holds(s)) trees.RemovePosition(s);
            }
        }
        // The next list reads slots that this one's last stores may write.
        if (inOnePiece)
            StoreThroughInOnePiece(trees, input, stored, at + count - 1);
        else
            StoreThrough(trees, input, stored, at + count - 1);
    }
}

// What an insert costs besides its descent, in descent steps: the call, the
// remove of the node later, and the recording of the match.
constexpr std::uint64_t kInsertCost = 4;

// Positions the calling thread codes between two looks at whether the
// workers have reached the checkpoint it waits at.
constexpr std::int64_t kCodingSlice = 2048;

// How often each byte occurs at positions [from, to) of the input, scaled to
// `length` positions. Four tables, so that runs of one byte do not wait on
// the same counter.
std::array<double, kTrees> CountFirstBytes(const std::uint8_t* input, std::size_t mask, std::int64_t from,
                                           std::int64_t to, double length) {
    std::array<std::array<std::uint32_t, kTrees>, 4> counts{};
    std::int64_t j = from;
    for (; j + 4 <= to; j += 4)
        for (unsigned k = 0; k < 4; ++k) ++counts[k][input[static_cast<std::size_t>(j + k) & mask]];
    for (; j < to; ++j) ++counts[0][input[static_cast<std::size_t>(j) & mask]];
    const double scale = length / static_cast<double>(to - from);
    std::array<double, kTrees> scaled{};
    for (unsigned b = 0; b < kTrees; ++b)
        scaled[b] = scale * (counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b]);
    return scaled;
}

// The share of the work the coding takes before anything is measured.
constexpr double kFirstCodingShare = 0.15;

// Gives each first byte to a thread so that every thread's expected work is
// about the same: `cost` per tree, plus `extra` per thread (the coding on
// thread 0, and what a thread took beyond its trees' share). The costliest
// trees first, each to the thread furthest below its share.
Owners SplitTrees(const std::array<double, kTrees>& cost, const std::vector<double>& extra) {
    std::array<unsigned, kTrees> order;
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) { return cost[a] > cost[b]; });
    std::vector<double> load = extra;
    Owners owner{};
    for (unsigned b : order) {
        const auto least = static_cast<unsigned>(std::min_element(load.begin(), load.end()) - load.begin());
        owner[b] = static_cast<std::uint8_t>(least);
        load[least] += cost[b];
    }
    return owner;
}

// Evens out the split `owner` by moving trees from the busiest thread to the
// idlest, each time the one that brings the two closest, while a move still
// helps. Small moves only: costs measured over one stretch are rough, and
// re-splitting from scratch would swap the large trees back and forth.
void EvenOut(Owners& owner, const std::array<double, kTrees>& cost, const std::vector<double>& extra) {
    std::vector<double> load = extra;
    for (unsigned b = 0; b < kTrees; ++b) load[owner[b]] += cost[b];
    for (unsigned moves = 0; moves < kTrees; ++moves) {
        const auto busiest = static_cast<unsigned>(std::max_element(load.begin(), load.end()) - load.begin());
        const auto idlest = static_cast<unsigned>(std::min_element(load.begin(), load.end()) - load.begin());
        const double gap = load[busiest] - load[idlest];
        unsigned best = kTrees;
        for (unsigned b = 0; b < kTrees; ++b) {
            // A move of c leaves a gap of |gap - 2c|: it helps while c < gap.
            if (owner[b] != busiest || cost[b] >= gap) continue;
            if (best == kTrees || std::abs(gap - 2 * cost[b]) < std::abs(gap - 2 * cost[best])) best = b;
        }
        if (best == kTrees) return;
        owner[best] = static_cast<std::uint8_t>(idlest);
        load[busiest] -= cost[best];
        load[idlest] += cost[best];
    }
}

// Waits until `word` is no longer `seen`, yielding the CPU a number of times
// before going to sleep: on a busy machine a thread that sleeps gets a CPU
// back only after the scheduler's latency, and the threads here wait on each
// other for short whiles often.
constexpr unsigned kYieldsBeforeSleep = 64;
void AwaitChange(const std::atomic<std::uint32_t>& word, std::uint32_t seen) {
    for (unsigned k = 0; k < kYieldsBeforeSleep; ++k) {
        if (word.load(std::memory_order_acquire) != seen) return;
        std::this_thread::yield();
    }
    word.wait(seen, std::memory_order_acquire);
}

}  // namespace

struct ParallelMatchFinder::Shared {
    explicit Shared(const FinderGeometry& g)
        : geometry(g),
          stretch(std::max<std::size_t>(1, std::min(g.stretch, g.resultSlots / 2))),
          input(new std::uint8_t[g.inputBytes]) {}
    // Stops and joins the workers, also when the finder's constructor failed
    // after starting some.
    ~Shared() {
        stop.store(true, std::memory_order_release);
        Signal();
        for (const auto& p : parts)
            if (p->thread.joinable()) p->thread.join();
    }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    const FinderGeometry geometry;
    const std::size_t stretch;
    std::unique_ptr<std::uint8_t[]> input;
    std::vector<std::unique_ptr<Part>> parts;  // [0]: the calling thread's
    std::vector<const std::uint32_t*> resultViews;

    // Written by the calling thread; `signal` announces every change.
    alignas(64) std::atomic<std::int64_t> appended{0};
    std::atomic<std::int64_t> consumed{0};
    std::atomic<std::int64_t> checkpoint{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> signal{0};
    alignas(64) std::atomic<std::uint32_t> progress{0};

    // The calling thread's own state.
    alignas(64) std::int64_t published = 0;  // `consumed` as the workers last saw it
    Clock::time_point returned{};              // when Advance last returned
    Clock::duration coding{};                  // outside Advance since the last checkpoint
    std::size_t nextStretch = 0;
    struct Stretch {
        std::int64_t start;
        Owners owner;
    };
    std::deque<Stretch> stretches;  // from the one being coded on
    std::array<double, kTrees> treeCost{};  // in descent steps, in the next stretch
    std::vector<double> extra;                // per thread, in the same steps
    // What the trees cost is predicted from the first bytes of the stretch
    // ahead (in the input buffer already) and what an insert cost in each
    // tree so far: a tree's share of the input changes much from stretch to
    // stretch, the cost of one insert into it little.
    std::array<double, kTrees> stretchBytes{};  // first bytes in the stretch being run
    std::array<double, kTrees> insertCost{};    // per insert, 0 while unknown
    std::vector<double> extraPerPosition;       // per thread
    bool measured = false;

    void Signal() {
        signal.fetch_add(1, std::memory_order_release);
        signal.notify_all();
    }
    // End of the positions a thread may process now, and the input bytes in.
    std::pair<std::int64_t, std::int64_t> Limit() const {
        const bool end = ended.load(std::memory_order_acquire);
        const std::int64_t known = appended.load(std::memory_order_acquire);
        const std::int64_t inputEnd = end ? known : known - static_cast<std::int64_t>(MAX_MATCH - 1);
        const std::int64_t window = consumed.load(std::memory_order_acquire) +
                                    static_cast<std::int64_t>(geometry.resultSlots);
        return {std::min({inputEnd, window, checkpoint.load(std::memory_order_acquire)}), known};
    }
    // Runs a batch of part p's positions if it may; false when it may not.
    bool RunBatch(Part& p);
    void Run(Part& w);
    std::int64_t Ready() const;
    void Rebalance();

    // The steps of Rebalance. What the stretch just done cost, per tree and
    // per thread (the counts are reset for the next one).
    struct Measures {
        std::array<double, kTrees> cost{};  // descent steps in each tree
        std::vector<double> steps;          // descent steps of each thread
        std::vector<double> replaying;      // time each thread spent replaying
    };
    Measures TakeMeasures();
    // Folds the measures into the cost of an insert per tree and the extra
    // time per position of each thread.
    void LearnPaces(const Measures& m);
    // Predicts the cost of each tree and the extra of each thread in the
    // stretch from `at` on, which it sizes.
    void PredictStretch(std::int64_t at);
    // Re-splits the trees by the prediction, hands over those that change
    // owner and sets the checkpoint at the stretch's end.
    void HandOverTrees(std::int64_t at);
};

bool ParallelMatchFinder::Shared::RunBatch(Part& p) {
    const auto [limit, known] = Limit();
    const std::int64_t from = p.done.load(std::memory_order_relaxed);
    const std::int64_t to = std::min(limit, from + static_cast<std::int64_t>(geometry.batch));
    if (to <= from) return false;
    const Clock::time_point began = Clock::now();
    const std::size_t resultMask = geometry.resultSlots - 1;
    const std::size_t inputMask = geometry.inputBytes - 1;
    const InputView view{input.get(), inputMask, known};
    ReplayTrees(p.trees, view, from, to, p.owned, [&](std::int64_t j, std::uint8_t first, unsigned steps) {
        p.results[static_cast<std::size_t>(j) & resultMask] = PackMatch(p.trees.MatchLength, p.trees.MatchOffset);
        p.cost[first] += kInsertCost + steps;
    });
    p.replaying += Clock::now() - began;
    p.done.store(to, std::memory_order_release);
    return true;
}

void ParallelMatchFinder::Shared::Run(Part& w) {
    for (;;) {
        const std::uint32_t seen = signal.load(std::memory_order_acquire);
        if (stop.load(std::memory_order_acquire)) return;
        if (RunBatch(w)) {
            progress.fetch_add(1, std::memory_order_release);
            progress.notify_one();
        } else {
            AwaitChange(signal, seen);
        }
    }
}

std::int64_t ParallelMatchFinder::Shared::Ready() const {
    std::int64_t ready = parts.front()->done.load(std::memory_order_relaxed);
    for (const auto& p : parts) ready = std::min(ready, p->done.load(std::memory_order_acquire));
    // The coding reads one owner table at a time.
    if (stretches.size() > 1) ready = std::min(ready, stretches[1].start);
    return ready;
}

// Every thread has stopped at the checkpoint: re-split the trees by what they
// cost in the stretch just done, move those that change hands, and set the
// next checkpoint.
void ParallelMatchFinder::Shared::Rebalance() {
    LearnPaces(TakeMeasures());
    const std::int64_t at = checkpoint.load(std::memory_order_relaxed);
    PredictStretch(at);
    HandOverTrees(at);
}

ParallelMatchFinder::Shared::Measures ParallelMatchFinder::Shared::TakeMeasures() {
    const auto threads = static_cast<unsigned>(parts.size());
    Measures m{{}, std::vector<double>(threads, 0.0), std::vector<double>(threads, 0.0)};
    for (unsigned t = 0; t < threads; ++t) {
        Part& p = *parts[t];
        for (unsigned b = 0; b < kTrees; ++b) m.cost[b] += static_cast<double>(p.cost[b]);
        m.steps[t] = static_cast<double>(std::accumulate(p.cost.begin(), p.cost.end(), std::uint64_t{0}));
        m.replaying[t] = static_cast<double>(p.replaying.count());
        p.cost.fill(0);
        p.replaying = {};
    }
    return m;
}

void ParallelMatchFinder::Shared::LearnPaces(const Measures& m) {
    const auto threads = static_cast<unsigned>(parts.size());
    const double totalSteps = std::accumulate(m.steps.begin(), m.steps.end(), 0.0);
    const double totalTime = std::accumulate(m.replaying.begin(), m.replaying.end(), 0.0);
    if (totalSteps > 0 && totalTime > 0) {
        // Time in descent steps at the pace of all threads together. What a
        // thread's replay took beyond its steps at that pace (a thread slowed
        // by the coding beside it, the positions every thread passes) stays
        // with the thread, as does the coding.
        const double stepsPerTime = totalSteps / totalTime;
        std::vector<double> measuredExtra(threads);
        for (unsigned t = 0; t < threads; ++t) measuredExtra[t] = m.replaying[t] * stepsPerTime - m.steps[t];
        measuredExtra[0] += static_cast<double>(coding.count()) * stepsPerTime;
        // Half the new measure and half the old, so one odd stretch moves little.
        const double keep = measured ? 0.5 : 0.0;
        const auto length = static_cast<double>(nextStretch);
        for (unsigned b = 0; b < kTrees; ++b) {
            if (stretchBytes[b] < 1) continue;
            const double perInsert = m.cost[b] / stretchBytes[b];
            insertCost[b] = insertCost[b] > 0 ? keep * insertCost[b] + (1 - keep) * perInsert : perInsert;
        }
        for (unsigned t = 0; t < threads; ++t)
            extraPerPosition[t] = keep * extraPerPosition[t] + (1 - keep) * measuredExtra[t] / length;
        measured = true;
    }
    coding = {};
}

void ParallelMatchFinder::Shared::PredictStretch(std::int64_t at) {
    const auto threads = static_cast<unsigned>(parts.size());
    nextStretch = std::min(stretch, 2 * nextStretch);
    const auto length = static_cast<double>(nextStretch);
    // Bytes below `published` may already be overwritten; those beyond
    // `appended` are not in yet: the counts cover what is there.
    const std::int64_t end = at + static_cast<std::int64_t>(nextStretch);
    const std::int64_t from = std::min(std::max(at, published), end);
    const std::int64_t to = std::max(std::min(end, appended.load(std::memory_order_relaxed)), from);
    if (to > from) stretchBytes = CountFirstBytes(input.get(), geometry.inputBytes - 1, from, to, length);
    if (!measured) return;
    double known = 0, knownCost = 0;
    for (unsigned b = 0; b < kTrees; ++b) {
        if (insertCost[b] <= 0) continue;
        known += stretchBytes[b];
        knownCost += stretchBytes[b] * insertCost[b];
    }
    const double usual = known > 0 ? knownCost / known : 1;
    for (unsigned b = 0; b < kTrees; ++b)
        treeCost[b] = stretchBytes[b] * (insertCost[b] > 0 ? insertCost[b] : usual) + 1;
    for (unsigned t = 0; t < threads; ++t) extra[t] = extraPerPosition[t] * length;
}

void ParallelMatchFinder::Shared::HandOverTrees(std::int64_t at) {
    const Owners& old = stretches.back().owner;
    Owners owner = old;
    EvenOut(owner, treeCost, extra);
    for (unsigned b = 0; b < kTrees; ++b) {
        if (owner[b] == old[b]) continue;
        parts[old[b]]->trees.MoveTree(b, parts[owner[b]]->trees);
        parts[old[b]]->owned[b] = false;
        parts[owner[b]]->owned[b] = true;
    }
    stretches.push_back({at, owner});
    checkpoint.store(at + static_cast<std::int64_t>(nextStretch), std::memory_order_release);
    Signal();
}

ParallelMatchFinder::ParallelMatchFinder(unsigned threads, std::span<const std::uint8_t> sample,
                                         const FinderGeometry& geometry)
    : shared_(std::make_unique<Shared>(geometry)) {
    Shared& sh = *shared_;
    threads = std::min(std::max(threads, 1u), kTrees);
    sh.parts.reserve(threads);
    sh.parts.push_back(std::make_unique<Part>(geometry.resultSlots));
    // A system that refuses further threads leaves the work to those started.
    for (unsigned k = 1; k < threads; ++k) {
        try {
            auto w = std::make_unique<Part>(geometry.resultSlots);
            w->thread = platform::StartWorkerThread([&sh, p = w.get()] { sh.Run(*p); });
            sh.parts.push_back(std::move(w));
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    // The first split goes by byte counts; the first checkpoint comes soon.
    for (std::uint8_t c : sample) sh.treeCost[c] += 1;
    for (double& c : sh.treeCost) c += 1;
    sh.extra.assign(sh.parts.size(), 0.0);
    sh.extra[0] = kFirstCodingShare * std::accumulate(sh.treeCost.begin(), sh.treeCost.end(), 0.0);
    const Owners owner = SplitTrees(sh.treeCost, sh.extra);
    sh.stretches.push_back({0, owner});
    for (const auto& p : sh.parts) {
        p->trees.InitMatchTree();
        sh.resultViews.push_back(p->results.get());
    }
    for (unsigned b = 0; b < kTrees; ++b) sh.parts[owner[b]]->owned[b] = true;
    sh.nextStretch = std::min<std::size_t>(sh.stretch, geometry.batch * 2);
    sh.extraPerPosition.assign(sh.parts.size(), 0.0);
    const std::size_t counted = std::min(sample.size(), sh.nextStretch);
    if (counted > 0)
        sh.stretchBytes = CountFirstBytes(sample.data(), ~std::size_t{0}, 0, static_cast<std::int64_t>(counted),
                                          static_cast<double>(sh.nextStretch));
    input_ = sh.input.get();
    inputMask_ = geometry.inputBytes - 1;
    resultMask_ = geometry.resultSlots - 1;
    owner_ = sh.stretches.front().owner.data();
    results_ = sh.resultViews.data();
    sh.returned = Clock::now();
    sh.checkpoint.store(static_cast<std::int64_t>(sh.nextStretch), std::memory_order_release);
    sh.Signal();
}

ParallelMatchFinder::~ParallelMatchFinder() = default;

unsigned ParallelMatchFinder::Threads() const { return static_cast<unsigned>(shared_->parts.size()); }

std::span<std::uint8_t> ParallelMatchFinder::InputRoom() {
    const Shared& sh = *shared_;
    const std::size_t size = sh.geometry.inputBytes;
    const std::int64_t appended = sh.appended.load(std::memory_order_relaxed);
    // Only this thread moves `consumed` on, so its own view is current.
    const auto free = static_cast<std::size_t>(sh.published + static_cast<std::int64_t>(size) - appended);
    const std::size_t start = static_cast<std::size_t>(appended) & (size - 1);
    return {sh.input.get() + start, std::min({free, size - start, sh.geometry.batch})};
}

void ParallelMatchFinder::Append(std::size_t count) {
    if (count == 0) return;
    shared_->appended.fetch_add(static_cast<std::int64_t>(count), std::memory_order_release);
    shared_->Signal();
}

void ParallelMatchFinder::EndOfInput() {
    shared_->ended.store(true, std::memory_order_release);
    shared_->Signal();
}

std::int64_t ParallelMatchFinder::Advance(std::int64_t coded, bool mayWait) {
    Shared& sh = *shared_;
    sh.coding += Clock::now() - sh.returned;
    while (sh.stretches.size() > 1 && coded >= sh.stretches[1].start) sh.stretches.pop_front();
    owner_ = sh.stretches.front().owner.data();
    Part& own = *sh.parts.front();
    for (;;) {
        // Freed slots are announced now and then, and always before a wait.
        if (coded - sh.published >= static_cast<std::int64_t>(sh.geometry.resultSlots / 4) ||
            (mayWait && coded > sh.published)) {
            sh.published = coded;
            sh.consumed.store(coded, std::memory_order_release);
            sh.Signal();
        }
        const std::uint32_t seen = sh.progress.load(std::memory_order_acquire);
        const bool worked = sh.RunBatch(own);
        const std::int64_t at = sh.checkpoint.load(std::memory_order_relaxed);
        // At the checkpoint: re-balance as soon as the last thread is there,
        // before coding on (the workers wait for it), and until then code in
        // short slices so as to look again soon.
        const bool atCheckpoint = own.done.load(std::memory_order_relaxed) == at;
        if (atCheckpoint) {
            bool all = true;
            for (const auto& p : sh.parts) all = all && p->done.load(std::memory_order_acquire) == at;
            const bool inputLeft = !sh.ended.load(std::memory_order_relaxed) ||
                                   sh.appended.load(std::memory_order_relaxed) > at;
            if (all && inputLeft) {
                sh.Rebalance();
                continue;
            }
        }
        std::int64_t ready = sh.Ready();
        if (atCheckpoint) ready = std::min(ready, coded + kCodingSlice);
        if (ready > coded || worked || !mayWait) {
            sh.returned = Clock::now();
            return ready;
        }
        AwaitChange(sh.progress, seen);
    }
}

}  // namespace compression::lzh
