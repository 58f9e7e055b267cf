// SPDX-License-Identifier: MIT
// The file compressor in Good mode: the LZH compressed file layout, round
// trips around the 32768-byte buffer blocks, the block-wise output and the
// "(LZH)" progress captions, the size check, and the LZH fixture files; with
// more than one thread (the file transfers on a thread of their own) the same
// bytes, captions and watched data, and the same end when a fault or a cancel
// comes while that thread is busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "compression/LZRW1.h"
#include "platform/Hooks.h"
#include "tests/compression/CompressorTest.h"
#include "tests/compression/TempDir.h"
#include "tests/compression/TestData.h"

using compression::ELzrw1Exception;
using compression::TCompressMode;
using testdata::Bytes;
using testdata::ReadFile;
using testdata::WriteFile;

namespace {

const std::string kSizesDoNotMatch = "Lzrw1/LZH : Sizes do not match !! Corruption";

class LzhFile : public testdata::CompressorTest {
protected:
    std::vector<std::string> shown;

    LzhFile() {
        lz.CompressMode = TCompressMode::Good;
        lz.OnRepaint = [this](const std::string& caption) { shown.push_back(caption); };
    }

    // Decompress expected to fail with `message`, leaving no output file.
    void ExpectDecompressFailure(const std::string& in, const std::string& message) {
        const std::string out = dir / "failed.out";
        try {
            Decompress(in, out);
            ADD_FAILURE() << in << ": no exception, expected: " << message;
        } catch (const ELzrw1Exception& e) {
            EXPECT_EQ(e.what(), message) << in;
        }
        EXPECT_FALSE(platform::FileExists(out)) << in;
    }
    std::string Fixture(const std::string& name) const { return std::string(VANTREL_TEST_DATA) + "/" + name; }
};

TEST_F(LzhFile, EmptyAndThreeByteFilesHaveTheirExactLayout) {
    WriteFile(dir / "empty", {});
    lz.Visible = false;
    EXPECT_EQ(Compress(dir / "empty", dir / "empty.z"), 8);
    EXPECT_EQ(ReadFile(dir / "empty.z"), testdata::Hex("21 48 5A 4C 00 00 00 00"));
    EXPECT_EQ(Decompress(dir / "empty.z", dir / "empty.out"), 0);
    EXPECT_TRUE(ReadFile(dir / "empty.out").empty());

    WriteFile(dir / "abc", testdata::Text("abc"));
    EXPECT_EQ(Compress(dir / "abc", dir / "abc.z"), 12);
    EXPECT_EQ(ReadFile(dir / "abc.z"), testdata::Hex("21 48 5A 4C 03 00 00 00 F6 FB BD E0"));
    EXPECT_EQ(Decompress(dir / "abc.z", dir / "abc.out"), 3);
    EXPECT_EQ(ReadFile(dir / "abc.out"), testdata::Text("abc"));
}

TEST_F(LzhFile, CaptionsShowLzhProgressThenTheReport) {
    WriteFile(dir / "abc", testdata::Text("abc"));
    int pending = 0;
    platform::SetProcessMessagesHook([&pending] { ++pending; });
    Compress(dir / "abc", dir / "abc.z");
    platform::SetProcessMessagesHook(nullptr);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), "(LZH) READ : 3 WRITTEN : 8");
    EXPECT_EQ(shown[shown.size() - 2], "(LZH) READ : 3 WRITTEN : 12");
    EXPECT_EQ(shown.back(), dir / "abc" + " SUCCESFULLY COMPRESSED (400%)");
    EXPECT_GT(pending, 0) << "pending messages run after block reads and checked writes";

    shown.clear();
    Decompress(dir / "abc.z", dir / "abc.out");
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], "(LZH) READ : 12 WRITTEN : 3");
    EXPECT_EQ(shown.back(), dir / "abc.z" + " SUCCESFULLY DECOMPRESSED (25%)");
}

// The restored file is written in whole 32768-byte blocks, each when the next
// byte arrives for a full block, and a last write at the end.
TEST_F(LzhFile, OutputGoesOutInWholeBlocks) {
    for (std::size_t n : {32768u, 32769u}) {
        WriteFile(dir / "in", testdata::Structured(n, n));
        Compress(dir / "in", dir / "in.z");
        shown.clear();
        Decompress(dir / "in.z", dir / "out");
        std::vector<long> written;
        for (const std::string& caption : shown) {
            const auto at = caption.find(" WRITTEN : ");
            if (caption.rfind("(LZH)", 0) == 0 && at != std::string::npos)
                written.push_back(std::stol(caption.substr(at + 11)));
        }
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.back(), static_cast<long>(n));
        for (std::size_t i = 0; i + 1 < written.size(); ++i)
            EXPECT_TRUE(written[i] == 0 || written[i] == 32768) << "n=" << n << " caption " << i;
        EXPECT_EQ(std::count(written.begin(), written.end(), 32768L) > (n == 32768 ? 1 : 0), n == 32769)
            << "a full block goes out before the end only when a byte follows it";
    }
}

TEST_F(LzhFile, RoundTripsAroundLookAheadRingAndBlockBoundaries) {
    const std::uint64_t key = testdata::TestKey();
    lz.Visible = false;
    for (std::size_t n : {1u, 59u, 60u, 61u, 4095u, 4096u, 4097u, 32767u, 32768u, 32769u, 65537u, 200000u}) {
        for (const Bytes& input : {testdata::Random(n, key + n), testdata::Structured(n, key ^ n)}) {
            WriteFile(dir / "in", input);
            const std::int64_t compressed = Compress(dir / "in", dir / "in.z");
            EXPECT_EQ(compressed, static_cast<std::int64_t>(ReadFile(dir / "in.z").size()));
            EXPECT_EQ(Decompress(dir / "in.z", dir / "out"), static_cast<std::int64_t>(n));
            ASSERT_TRUE(ReadFile(dir / "out") == input) << "n=" << n << " rng key " << key;
        }
    }
}

// Fixtures: a header alone decodes from 0 bits; a final match that reaches
// past the size, or a size field that disagrees with the stream, is caught.
TEST_F(LzhFile, FixtureFilesRestoreOrFailCleanly) {
    struct Case {
        const char* file;
        const char* restored;  // nullptr: fails with `message`
        std::string message;
    };
    const Case cases[] = {
        {"valid-empty.hzl", "", ""},
        {"valid-abc.hzl", "abc", ""},
        {"valid-abcabcabcabc.hzl", "abcabcabcabc", ""},
        {"header-only-size-1.hzl", "\x74", ""},
        // No checksum: a size one too large reads on into 0 bits, one more literal.
        {"size-field-altered.hzl", "abct", ""},
        {"header-only-size-2.hzl", nullptr, kSizesDoNotMatch},
        {"header-only-size-200MiB.hzl", nullptr, kSizesDoNotMatch},
        {"match-past-size.hzl", nullptr, kSizesDoNotMatch},
        {"size-field-negative.hzl", nullptr, kSizesDoNotMatch},
        {"cut-inside-size-field.hzl", nullptr, "Lzrw1 : ERROR READING FROM " + Fixture("cut-inside-size-field.hzl") + " !"},
    };
    for (const Case& c : cases) {
        if (c.restored == nullptr) {
            ExpectDecompressFailure(Fixture(c.file), c.message);
            continue;
        }
        EXPECT_EQ(Decompress(Fixture(c.file), dir / "out"), static_cast<std::int64_t>(std::strlen(c.restored)))
            << c.file;
        EXPECT_EQ(ReadFile(dir / "out"), testdata::Text(c.restored)) << c.file;
    }
}

// A stream cut short reads on as 0 bits for no more than 8 bytes: cut by
// more than that, it fails the size check and leaves no output.
TEST_F(LzhFile, CutShortStreamFails) {
    lz.Visible = false;
    const Bytes input = testdata::Structured(50000, 3);
    WriteFile(dir / "in", input);
    Compress(dir / "in", dir / "in.z");
    const Bytes file = ReadFile(dir / "in.z");
    ASSERT_GT(file.size(), 8000u);
    const std::size_t keeps[] = {9, 12, 100, 1000, 5000, file.size() - 3000};
    for (std::size_t keep : keeps) {
        WriteFile(dir / "cut.z", Bytes(file.begin(), file.begin() + static_cast<long>(keep)));
        ExpectDecompressFailure(dir / "cut.z", kSizesDoNotMatch);
    }
}

TEST_F(LzhFile, DecompressFollowsTheIdentifierInEveryMode) {
    lz.Visible = false;
    const Bytes input = testdata::Structured(40000, 9);
    WriteFile(dir / "in", input);
    Compress(dir / "in", dir / "in.z");
    EXPECT_EQ(ReadFile(dir / "in.z")[0], '!');
    for (TCompressMode mode : {TCompressMode::Fast, TCompressMode::Auto}) {
        lz.CompressMode = mode;
        Decompress(dir / "in.z", dir / "out");
        EXPECT_EQ(ReadFile(dir / "out"), input);
    }
}

// Text, random and zero blocks in turn, so that the stream's pace against
// the blocks changes along the file.
Bytes MixedBlocks(std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; out.size() < n; ++i) {
        const Bytes part = i % 3 == 0   ? testdata::Structured(32768, i)
                           : i % 3 == 1 ? testdata::Random(32768, i)
                                        : testdata::Zeros(32768);
        out.insert(out.end(), part.begin(), part.end());
    }
    out.resize(n);
    return out;
}

const unsigned kThreadCounts[] = {1, 2, 3, 0};

// What one operation showed and watched.
struct Trace {
    std::string failure;  // "" on success
    std::vector<std::string> captions;
    Bytes watched;  // OnPlainData's bytes, in order
    std::size_t watchCalls = 0;
    bool operator==(const Trace&) const = default;
};

class LzhFileThreads : public LzhFile {
protected:
    const Bytes kPrecious = testdata::Text("precious existing output");

    // Runs `operation` with `threads` threads and records what it showed.
    template <typename F>
    Trace Run(unsigned threads, F operation) {
        lz.Threads = threads;
        Trace trace;
        shown.clear();
        lz.OnPlainData = [&trace](const std::uint8_t* data, std::size_t count) {
            trace.watched.insert(trace.watched.end(), data, data + count);
            ++trace.watchCalls;
        };
        try {
            operation();
        } catch (const std::exception& e) {
            trace.failure = e.what();
        }
        lz.OnPlainData = nullptr;
        trace.captions = shown;
        return trace;
    }
};

// Many blocks each way, ending inside a block and on a block's end: every
// thread count writes the same compressed file and restores the input, with
// the same captions and the same watched bytes in the same blocks.
TEST_F(LzhFileThreads, EveryThreadCountGivesTheSameBytesCaptionsAndWatchedData) {
    for (std::size_t n : {std::size_t{300000}, std::size_t{12 * 32768}}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const Bytes src = MixedBlocks(n);
        WriteFile(dir / "in", src);
        Trace compressing, restoring;
        Bytes compressed;
        for (unsigned threads : kThreadCounts) {
            SCOPED_TRACE("threads=" + std::to_string(threads));
            const Trace c = Run(threads, [&] { Compress(dir / "in", dir / "in.z"); });
            EXPECT_EQ(c.failure, "");
            EXPECT_TRUE(c.watched == src);
            const Trace d = Run(threads, [&] { Decompress(dir / "in.z", dir / "out"); });
            EXPECT_EQ(d.failure, "");
            ASSERT_TRUE(ReadFile(dir / "out") == src);
            if (threads == 1) {
                compressing = c;
                restoring = d;
                compressed = ReadFile(dir / "in.z");
            }
            EXPECT_TRUE(ReadFile(dir / "in.z") == compressed);
            EXPECT_TRUE(d == restoring);
            // Compressing on several threads, the encoder reads ahead of its
            // coding, so its read captions fall differently between the
            // write captions; the report and the watched blocks are the same.
            EXPECT_EQ(c.captions.back(), compressing.captions.back());
            EXPECT_EQ(c.watchCalls, compressing.watchCalls);
        }
    }
}

// Faults and cancels in the middle of a file, while the other thread reads
// ahead and writes behind: the one-thread message, no output (an existing one
// kept, no temporary beside it), and, for a cancel while restoring, which is
// met on the calling thread, the same captions and watched data up to it. A
// write that fails on the other thread is reported at the next block handed
// over, a cut input ends where the reading ahead met it, and the encoder's
// captions differ (above), so there only the message is compared.
TEST_F(LzhFileThreads, FaultsAndCancelsWhileTheOtherThreadIsBusyEndAlike) {
    struct Cancelled : std::runtime_error {
        Cancelled() : std::runtime_error("cancelled") {}
    };
    const Bytes src = MixedBlocks(20 * 32768 + 123);
    WriteFile(dir / "in", src);
    lz.Threads = 1;
    Compress(dir / "in", dir / "in.z");
    const Bytes compressed = ReadFile(dir / "in.z");

    enum class Fault { WriteLimit, CancelOnMessages, CancelOnCaption, InputCut };
    struct Case {
        const char* name;
        bool restoring;
        Fault fault;
    };
    const Case cases[] = {
        {"write fails compressing", false, Fault::WriteLimit},
        {"write fails restoring", true, Fault::WriteLimit},
        {"cancel on pending messages compressing", false, Fault::CancelOnMessages},
        {"cancel on pending messages restoring", true, Fault::CancelOnMessages},
        {"cancel on a caption restoring", true, Fault::CancelOnCaption},
        {"input cut restoring", true, Fault::InputCut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trace oneThread;
        for (unsigned threads : kThreadCounts) {
            SCOPED_TRACE("threads=" + std::to_string(threads));
            WriteFile(dir / "in.z", compressed);
            WriteFile(dir / "out", kPrecious);
            int calls = 0;
            platform::SetProcessMessagesHook([&] {
                ++calls;
                if (c.fault == Fault::CancelOnMessages && calls == 6) throw Cancelled();
                if (c.fault == Fault::InputCut && calls == 3) ::truncate((dir / "in.z").c_str(), 20000);
            });
            lz.OnRepaint = [&](const std::string& caption) {
                shown.push_back(caption);
                if (c.fault == Fault::CancelOnCaption && shown.size() == 9) throw Cancelled();
            };
            rlimit saved{};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
            auto previous = std::signal(SIGXFSZ, SIG_IGN);
            if (c.fault == Fault::WriteLimit) {
                rlimit limited = saved;
                limited.rlim_cur = 100000;
                ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
            }
            const Trace trace = Run(threads, [&] {
                if (c.restoring)
                    Decompress(dir / "in.z", dir / "out");
                else
                    Compress(dir / "in", dir / "out");
            });
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
            platform::SetProcessMessagesHook(nullptr);

            if (threads == 1) oneThread = trace;
            EXPECT_NE(trace.failure, "");
            EXPECT_EQ(trace.failure, oneThread.failure);
            if (c.restoring && (c.fault == Fault::CancelOnMessages || c.fault == Fault::CancelOnCaption)) {
                EXPECT_TRUE(trace == oneThread);
            }
            EXPECT_EQ(ReadFile(dir / "out"), kPrecious);
            EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "in.z", "out"}));
        }
    }
}

}  // namespace
