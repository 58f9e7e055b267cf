// SPDX-License-Identifier: MIT
// Fast mode on several threads: files of many batches come out byte for byte
// as the plain reference encoder frames them, restore the same, and show the
// same captions for every thread count (restoring takes one thread unless
// more are asked for); failures mid-file (a malformed block,
// a bad length, a cut, a cancel through the hooks) end the operation with the
// one-thread message and captions and leave no output behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "compression/LZRW1.h"
#include "platform/Hooks.h"
#include "tests/compression/CompressorTest.h"
#include "tests/compression/ReferenceCodec.h"
#include "tests/compression/TempDir.h"
#include "tests/compression/TestData.h"

using compression::TCompressMode;
using testdata::Bytes;
using testdata::ReadFile;
using testdata::WriteFile;

namespace {

constexpr std::size_t kBlock = 32768;
constexpr std::size_t kBatch = 32 * kBlock;  // the blocks the file loops read at once
const unsigned kThreadCounts[] = {1, 2, 3, 8, 0};
const Bytes kPrecious = testdata::Text("precious existing output");

// Blocks of text-like, random and zero data in turn, so that compressed,
// stored and tiny blocks alternate.
Bytes Mixed(std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; out.size() < n; ++i) {
        Bytes part = i % 3 == 0 ? testdata::Structured(kBlock, i) : i % 3 == 1 ? testdata::Random(kBlock, i) : testdata::Zeros(kBlock);
        out.insert(out.end(), part.begin(), part.end());
    }
    out.resize(n);
    return out;
}

void PutLe(Bytes& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A compressed file framed from the given encoded blocks.
Bytes Frame(std::uint32_t size, const std::vector<Bytes>& blocks) {
    Bytes file = testdata::Text("WRZL");
    PutLe(file, size, 4);
    for (const Bytes& b : blocks) {
        PutLe(file, static_cast<std::uint32_t>(b.size()), 2);
        file.insert(file.end(), b.begin(), b.end());
    }
    return file;
}

std::vector<Bytes> ReferenceBlocks(const Bytes& src) {
    std::vector<Bytes> blocks;
    for (std::size_t at = 0; at < src.size(); at += kBlock)
        blocks.push_back(reference::CompressBlock(
            Bytes(src.begin() + static_cast<long>(at), src.begin() + static_cast<long>(std::min(src.size(), at + kBlock)))));
    return blocks;
}

// The threads of this process now.
std::size_t RunningThreads() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

class Lzrw1Threads : public testdata::CompressorTest {
protected:
    std::vector<std::string> shown;

    Lzrw1Threads() {
        lz.CompressMode = TCompressMode::Fast;
        lz.OnRepaint = [this](const std::string& caption) { shown.push_back(caption); };
    }

    // Runs `operation` and returns the message it failed with ("" on success).
    template <typename F>
    static std::string Outcome(F operation) {
        try {
            operation();
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
};

TEST_F(Lzrw1Threads, EveryThreadCountGivesTheReferenceFileAndTheSameCaptions) {
    for (std::size_t n : {kBatch, kBatch + 1, 2 * kBatch + 75 * kBlock + 1234}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const Bytes src = Mixed(n);
        const Bytes expected = Frame(static_cast<std::uint32_t>(n), ReferenceBlocks(src));
        WriteFile(dir / "in", src);
        std::vector<std::string> compressing, restoring;
        for (unsigned threads : kThreadCounts) {
            SCOPED_TRACE("threads=" + std::to_string(threads));
            lz.Threads = threads;
            shown.clear();
            EXPECT_EQ(Compress(dir / "in", dir / "in.z"), static_cast<std::int64_t>(expected.size()));
            ASSERT_EQ(ReadFile(dir / "in.z"), expected);
            if (threads == 1) compressing = shown;
            EXPECT_EQ(shown, compressing);

            shown.clear();
            EXPECT_EQ(Decompress(dir / "in.z", dir / "out"), static_cast<std::int64_t>(n));
            ASSERT_EQ(ReadFile(dir / "out"), src);
            if (threads == 1) restoring = shown;
            EXPECT_EQ(shown, restoring);
        }
        // One caption per block and the report.
        EXPECT_EQ(compressing.size(), (n + kBlock - 1) / kBlock + 1);
    }
}

// Restoring decodes on the calling thread alone unless more threads are asked
// for: a block decodes quicker than it can be handed to another thread.
TEST_F(Lzrw1Threads, RestoringTakesOneThreadUnlessMoreAreAskedFor) {
    WriteFile(dir / "in", Mixed(3 * kBatch));
    lz.Threads = 1;
    Compress(dir / "in", dir / "in.z");
    for (const auto& [threads, added] : {std::pair {0u, 0u}, {2u, 1u}}) {
        SCOPED_TRACE("threads=" + std::to_string(threads));
        lz.Threads = threads;
        const std::size_t before = RunningThreads();
        std::size_t most = before;
        lz.OnRepaint = [&most](const std::string&) { most = std::max(most, RunningThreads()); };
        Decompress(dir / "in.z", dir / "out");
        EXPECT_EQ(most - before, added);
    }
}

// Faults deep inside a file of many batches, each restored with one thread and
// with several: the same message, the same captions up to the fault, and no
// output (an existing one kept).
TEST_F(Lzrw1Threads, FaultsMidFileEndEveryThreadCountAlike) {
    const std::size_t blocks = 80;
    const Bytes src = Mixed(blocks * kBlock);
    const std::vector<Bytes> good = ReferenceBlocks(src);
    const std::string corrupt = "Lzrw1/KH : Sizes do not match !! Corruption";
    const std::string read = "Lzrw1 : ERROR READING FROM " + dir / "in.z" + " !";

    struct Case {
        const char* name;
        Bytes file;
        std::string message;
    };
    std::vector<Case> cases;
    {
        std::vector<Bytes> b = good;
        b[50] = testdata::Hex("40 80 00 FF F0");  // a copy from before the block's start
        cases.push_back({"malformed block 50", Frame(blocks * kBlock, b), corrupt});
    }
    // Where block i's length field starts.
    auto blockAt = [&good](std::size_t i) {
        std::size_t at = 8;
        for (std::size_t j = 0; j < i; ++j) at += 2 + good[j].size();
        return at;
    };
    {
        Bytes file = Frame(blocks * kBlock, good);
        file[blockAt(45)] = 0xFF;  // a length beyond the longest block
        file[blockAt(45) + 1] = 0xFF;
        cases.push_back({"length too large at block 45", file, corrupt});
    }
    {
        Bytes file = Frame(blocks * kBlock, good);
        file.resize(blockAt(78) + 2 + good[78].size() / 2);
        cases.push_back({"cut inside block 78", file, read});
    }
    cases.push_back({"size field altered", Frame(blocks * kBlock - 1, good), corrupt});
    {
        std::vector<Bytes> b = good;
        b[40] = reference::CompressBlock(testdata::Structured(1000, 9));  // a short block ends the payload early
        cases.push_back({"short block 40", Frame(blocks * kBlock, b), corrupt});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "in.z", c.file);
        std::vector<std::string> oneThread;
        for (unsigned threads : kThreadCounts) {
            SCOPED_TRACE("threads=" + std::to_string(threads));
            lz.Threads = threads;
            WriteFile(dir / "out", kPrecious);
            shown.clear();
            EXPECT_EQ(Outcome([&] { Decompress(dir / "in.z", dir / "out"); }), c.message);
            if (threads == 1) oneThread = shown;
            EXPECT_EQ(shown, oneThread);
            EXPECT_EQ(ReadFile(dir / "out"), kPrecious);
            EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.z", "out"}));
        }
    }
}

// A cancel raised from either hook in the middle of a file stops the workers
// and leaves no output, compressing and restoring.
TEST_F(Lzrw1Threads, CancelThroughTheHooksLeavesNoOutput) {
    struct Cancelled : std::runtime_error {
        Cancelled() : std::runtime_error("cancelled") {}
    };
    const Bytes src = Mixed(3 * kBatch + 5);
    WriteFile(dir / "in", src);
    lz.Threads = 1;
    Compress(dir / "in", dir / "in.z");

    for (bool restoring : {false, true}) {
        for (bool fromRepaint : {false, true}) {
            for (unsigned threads : kThreadCounts) {
                SCOPED_TRACE(std::string(restoring ? "restoring" : "compressing") +
                             (fromRepaint ? ", cancel on a caption" : ", cancel on pending messages") +
                             ", threads=" + std::to_string(threads));
                lz.Threads = threads;
                int calls = 0;
                auto cancelAt = [&calls](int n) {
                    if (++calls == n) throw Cancelled();
                };
                lz.OnRepaint = [&](const std::string&) {
                    if (fromRepaint) cancelAt(40);
                };
                platform::SetProcessMessagesHook([&] {
                    if (!fromRepaint) cancelAt(3);
                });
                const std::string out = dir / "out";
                EXPECT_EQ(Outcome([&] {
                              if (restoring)
                                  Decompress(dir / "in.z", out);
                              else
                                  Compress(dir / "in", out);
                          }),
                          "cancelled");
                platform::SetProcessMessagesHook(nullptr);
                EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "in.z"}));
            }
        }
    }
}

}  // namespace
