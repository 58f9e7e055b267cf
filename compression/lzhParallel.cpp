// The parallel match finder: worker threads, each replaying the encoder's
// tree operations for its share of the 256 trees, and the hand-over of input
// and matches with the coding thread through two circular buffers.
//
// Position j (the j-th input byte) is processed by a worker as the one-thread
// encoder does it: for j > 0 the ring slot s = (j - 1) mod RING_SIZE leaves
// its tree and takes input byte j + 59 (when there is one), then j's ring
// position is inserted. Position 0 first stores the first look-ahead and
// inserts the 60 spaces before it. A worker may process j once byte j + 59 is
// in (or the input has ended) and the coding thread has freed j's result slot.
// The input buffer holds the result window plus one look-ahead, so the
// workers can always fill the window while the coding thread waits for it.
#include "compression/lzhParallel.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include "compression/lzh.h"
#include "platform/Threads.h"

namespace compression::lzh {

namespace {

static_assert((1u << kMatchOffsetBits) == RING_SIZE);
constexpr unsigned kTrees = 256;

struct Worker {
    explicit Worker(std::size_t resultSlots) : results(new std::uint32_t[resultSlots]) {}
    MatchTrees trees;
    std::unique_ptr<std::uint32_t[]> results;
    std::array<bool, kTrees> owned{};
    std::int64_t done = 0;  // positions processed; guarded by the finder's mutex
    std::thread thread;
};

// Runs positions [from, to) on `trees` as described above, with input byte j
// at byteAt(j) and the first `known` input bytes in: every store and remove
// (a remove does nothing to a node in no tree here), and the inserts into the
// trees of the first bytes `owns` accepts, each reported as inserted(j, steps).
template <class ByteAt, class Owns, class Inserted>
void ReplayTrees(MatchTrees& trees, ByteAt byteAt, std::int64_t from, std::int64_t to, std::int64_t known,
                 Owns owns, Inserted inserted) {
    for (std::int64_t j = from; j < to; ++j) {
        if (j == 0) {
            const auto first = static_cast<unsigned>(std::min<std::int64_t>(known, MAX_MATCH));
            for (unsigned k = 0; k < first; ++k) trees.Store(START_POS + k, byteAt(k));
            if (owns(RING_FILL))
                for (unsigned i = 1; i <= MAX_MATCH; ++i) trees.InsertPosition(START_POS - i);
        } else {
            const unsigned s = static_cast<unsigned>(j - 1) & RING_MASK;
            trees.RemovePosition(s);
            if (j + static_cast<std::int64_t>(MAX_MATCH) - 1 < known) trees.Store(s, byteAt(j + MAX_MATCH - 1));
        }
        const unsigned r = static_cast<unsigned>(START_POS + j) & RING_MASK;
        if (owns(trees.RingBuffer[r])) inserted(j, trees.InsertPosition(r));
    }
}

// What an insert costs besides its descent, in descent steps: the call, the
// remove of the node later, and the recording of the match.
constexpr std::uint64_t kInsertCost = 4;

// Gives each first byte to a worker, balanced by the cost of its tree: the
// sample is run through all trees on this thread, each insert charged to its
// tree by the nodes it compared (a tree's cost follows its shape, not only
// how often its byte occurs: runs of one byte are cheap, text's common bytes
// deep). The costliest trees first, each to the worker with the least so far.
std::array<std::uint8_t, kTrees> BalanceTrees(std::span<const std::uint8_t> sample, unsigned workers) {
    std::array<std::uint64_t, kTrees> cost{};
    {
        const auto trees = std::make_unique<MatchTrees>();
        trees->InitMatchTree();
        const auto measured = static_cast<std::int64_t>(sample.size() - std::min<std::size_t>(sample.size(), MAX_MATCH - 1));
        ReplayTrees(
            *trees, [&](std::int64_t j) { return sample[static_cast<std::size_t>(j)]; }, 0, measured,
            static_cast<std::int64_t>(sample.size()), [](unsigned) { return true; },
            [&](std::int64_t j, unsigned steps) { cost[sample[static_cast<std::size_t>(j)]] += kInsertCost + steps; });
    }
    std::array<unsigned, kTrees> order;
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) { return cost[a] > cost[b]; });
    std::vector<std::uint64_t> load(workers, 0);
    std::array<std::uint8_t, kTrees> owner{};
    for (unsigned b : order) {
        const auto least = std::min_element(load.begin(), load.end()) - load.begin();
        owner[b] = static_cast<std::uint8_t>(least);
        load[least] += cost[b] + 1;  // unseen bytes still cost a little
    }
    return owner;
}

}  // namespace

struct ParallelMatchFinder::Shared {
    explicit Shared(const FinderGeometry& g) : geometry(g), input(new std::uint8_t[g.inputBytes]) {}

    const FinderGeometry geometry;
    std::unique_ptr<std::uint8_t[]> input;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<const std::uint32_t*> resultViews;
    std::array<std::uint8_t, kTrees> owner{};

    std::mutex mutex;
    std::condition_variable workCv;   // workers wait for input, free slots or the start
    std::condition_variable readyCv;  // the coding thread waits for matches
    std::int64_t appended = 0;
    std::int64_t consumed = 0;
    bool ended = false;
    bool started = false;
    bool stop = false;

    std::uint8_t Byte(std::int64_t position) const {
        return input[static_cast<std::size_t>(position) & (geometry.inputBytes - 1)];
    }
    std::int64_t MinDone() const {
        std::int64_t m = workers.front()->done;
        for (const auto& w : workers) m = std::min(m, w->done);
        return m;
    }
    // End of the positions a worker may process now (caller holds the mutex).
    std::int64_t Limit() const {
        const std::int64_t inputEnd = ended ? appended : appended - static_cast<std::int64_t>(MAX_MATCH - 1);
        return std::min(inputEnd, consumed + static_cast<std::int64_t>(geometry.resultSlots));
    }
    void Run(Worker& w);
    void Replay(Worker& w, std::int64_t from, std::int64_t to, std::int64_t known);
};

void ParallelMatchFinder::Shared::Run(Worker& w) {
    w.trees.InitMatchTree();
    std::int64_t done = 0;
    std::unique_lock lock(mutex);
    for (;;) {
        const auto finished = [&] { return ended && done >= appended; };
        workCv.wait(lock, [&] { return stop || (started && (finished() || Limit() > done)); });
        if (stop || finished()) return;
        const std::int64_t to = std::min(Limit(), done + static_cast<std::int64_t>(geometry.batch));
        const std::int64_t known = appended;
        lock.unlock();
        Replay(w, done, to, known);
        done = to;
        lock.lock();
        w.done = done;
        readyCv.notify_one();
    }
}

void ParallelMatchFinder::Shared::Replay(Worker& w, std::int64_t from, std::int64_t to, std::int64_t known) {
    const std::size_t resultMask = geometry.resultSlots - 1;
    ReplayTrees(
        w.trees, [this](std::int64_t j) { return Byte(j); }, from, to, known,
        [&w](unsigned first) { return w.owned[first]; },
        [&](std::int64_t j, unsigned) {
            w.results[static_cast<std::size_t>(j) & resultMask] = PackMatch(w.trees.MatchLength, w.trees.MatchOffset);
        });
}

ParallelMatchFinder::ParallelMatchFinder(unsigned workers, std::span<const std::uint8_t> sample,
                                         const FinderGeometry& geometry)
    : shared_(std::make_unique<Shared>(geometry)) {
    Shared& sh = *shared_;
    workers = std::min(workers, kTrees);
    sh.workers.reserve(workers);
    // A system that refuses further threads leaves the work to those started.
    for (unsigned k = 0; k < workers; ++k) {
        try {
            auto w = std::make_unique<Worker>(geometry.resultSlots);
            w->thread = platform::StartWorkerThread([&sh, p = w.get()] { sh.Run(*p); });
            sh.workers.push_back(std::move(w));
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    if (sh.workers.empty()) return;
    sh.owner = BalanceTrees(sample, static_cast<unsigned>(sh.workers.size()));
    for (unsigned b = 0; b < kTrees; ++b) sh.workers[sh.owner[b]]->owned[b] = true;
    for (const auto& w : sh.workers) sh.resultViews.push_back(w->results.get());
    input_ = sh.input.get();
    inputMask_ = geometry.inputBytes - 1;
    resultMask_ = geometry.resultSlots - 1;
    owner_ = sh.owner.data();
    results_ = sh.resultViews.data();
    {
        std::lock_guard lock(sh.mutex);
        sh.started = true;
    }
    sh.workCv.notify_all();
}

ParallelMatchFinder::~ParallelMatchFinder() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->workCv.notify_all();
    for (const auto& w : shared_->workers) w->thread.join();
}

unsigned ParallelMatchFinder::Workers() const { return static_cast<unsigned>(shared_->workers.size()); }

std::span<std::uint8_t> ParallelMatchFinder::InputRoom() {
    Shared& sh = *shared_;
    std::lock_guard lock(sh.mutex);
    const std::size_t size = sh.geometry.inputBytes;
    const auto free = static_cast<std::size_t>(sh.consumed + static_cast<std::int64_t>(size) - sh.appended);
    const std::size_t start = static_cast<std::size_t>(sh.appended) & (size - 1);
    return {sh.input.get() + start, std::min({free, size - start, sh.geometry.batch})};
}

void ParallelMatchFinder::Append(std::size_t count) {
    if (count == 0) return;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->appended += static_cast<std::int64_t>(count);
    }
    shared_->workCv.notify_all();
}

void ParallelMatchFinder::EndOfInput() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->ended = true;
    }
    shared_->workCv.notify_all();
}

std::int64_t ParallelMatchFinder::Ready() {
    std::lock_guard lock(shared_->mutex);
    return shared_->MinDone();
}

std::int64_t ParallelMatchFinder::WaitReady(std::int64_t position) {
    Shared& sh = *shared_;
    std::unique_lock lock(sh.mutex);
    sh.readyCv.wait(lock, [&] { return sh.MinDone() > position; });
    return sh.MinDone();
}

void ParallelMatchFinder::Consumed(std::int64_t position) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->consumed = position;
    }
    shared_->workCv.notify_all();
}

}  // namespace compression::lzh
