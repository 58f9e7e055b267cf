// SPDX-License-Identifier: MIT
// The file compressor in Fast mode: the compressed file layout, round trips
// around the block boundaries, captions and reports, every failure message
// with no output left behind (and an existing output kept), and the fixture of
// good and bad compressed files.
#include "compression/LZRW1.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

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

const Bytes kPrecious = testdata::Text("precious existing output");

class Lzrw1File : public testdata::CompressorTest {
protected:
    Lzrw1File() { lz.CompressMode = TCompressMode::Fast; }

    // Runs `operation`, expects ELzrw1Exception with exactly `message`.
    template <typename F>
    void ExpectFailure(F operation, const std::string& message) {
        try {
            operation();
            ADD_FAILURE() << "no exception, expected: " << message;
        } catch (const ELzrw1Exception& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
};

// Walks the block framing of an LZRW1/KH compressed file; returns the encoded
// lengths of its blocks.
std::vector<std::size_t> BlockLengths(const Bytes& file) {
    std::vector<std::size_t> lengths;
    std::size_t at = 8;
    while (at + 2 <= file.size()) {
        std::size_t l = file[at] | (file[at + 1] << 8);
        lengths.push_back(l);
        at += 2 + l;
    }
    EXPECT_EQ(at, file.size()) << "payload does not end at a block boundary";
    return lengths;
}

TEST_F(Lzrw1File, EmptyFileIsTheHeaderAlone) {
    WriteFile(dir / "empty", {});
    lz.Visible = false;
    EXPECT_EQ(Compress(dir / "empty", dir / "empty.z"), 8);
    EXPECT_EQ(ReadFile(dir / "empty.z"), testdata::Hex("57 52 5A 4C 00 00 00 00"));
    EXPECT_EQ(Decompress(dir / "empty.z", dir / "empty.out"), 0);
    EXPECT_TRUE(ReadFile(dir / "empty.out").empty());
}

TEST_F(Lzrw1File, RoundTripsAroundBlockBoundaries) {
    const std::uint64_t key = testdata::TestKey();
    lz.Visible = false;
    for (std::size_t n : {0u, 1u, 2u, 3u, 32767u, 32768u, 32769u, 65536u}) {
        for (bool random : {true, false}) {
            SCOPED_TRACE((random ? "random n=" : "structured n=") + std::to_string(n) +
                         " rng key=" + std::to_string(key));
            Bytes src = random ? testdata::Random(n, key + n) : testdata::Structured(n, key + n);
            WriteFile(dir / "in", src);
            std::int64_t written = Compress(dir / "in", dir / "in.z");
            Bytes compressed = ReadFile(dir / "in.z");
            EXPECT_EQ(written, static_cast<std::int64_t>(compressed.size()));
            EXPECT_EQ(lz.BytesRead, static_cast<std::int64_t>(n));
            EXPECT_EQ(BlockLengths(compressed).size(), (n + 32767) / 32768);
            if (random) {
                // Incompressible: 3 bytes per block (length field, stored flag) plus the header.
                EXPECT_EQ(compressed.size(), n + 8 + 3 * ((n + 32767) / 32768));
            }
            EXPECT_EQ(Decompress(dir / "in.z", dir / "out"), static_cast<std::int64_t>(n));
            ASSERT_EQ(ReadFile(dir / "out"), src);
        }
    }
}

TEST_F(Lzrw1File, LastBlockOfOneByteIsStored) {
    Bytes src = testdata::Structured(32769, 3);
    src.back() = 0x5A;
    WriteFile(dir / "in", src);
    Compress(dir / "in", dir / "in.z");
    Bytes compressed = ReadFile(dir / "in.z");
    ASSERT_EQ(BlockLengths(compressed).size(), 2u);
    Bytes tail(compressed.end() - 4, compressed.end());
    EXPECT_EQ(tail, testdata::Hex("02 00 80 5A"));
    EXPECT_EQ(Bytes(compressed.begin() + 4, compressed.begin() + 8), testdata::Hex("01 80 00 00"));
}

TEST_F(Lzrw1File, CaptionsShowProgressAndReport) {
    std::vector<std::string> shown;
    lz.OnRepaint = [&shown](const std::string& caption) { shown.push_back(caption); };
    int pending = 0;
    platform::SetProcessMessagesHook([&pending] { ++pending; });
    WriteFile(dir / "in", testdata::Random(40000, 1));

    std::int64_t written = Compress(dir / "in", dir / "in.z");
    ASSERT_EQ(written, 40000 + 8 + 6);
    const std::vector<std::string> compressing = {
        "(LZRW1/KH) READ : 32768  WRITTEN : 32779",
        "(LZRW1/KH) READ : 40000  WRITTEN : 40014",
        dir / "in" + " SUCCESFULLY COMPRESSED (100%)",
    };
    EXPECT_EQ(shown, compressing);
    EXPECT_EQ(lz.Caption(), compressing.back());
    EXPECT_GT(pending, 0) << "pending messages were never let run";

    shown.clear();
    Decompress(dir / "in.z", dir / "out");
    const std::vector<std::string> restoring = {
        "(LZRW1/KH) READ : 32779  WRITTEN : 32768",
        "(LZRW1/KH) READ : 40014  WRITTEN : 40000",
        dir / "in.z" + " SUCCESFULLY DECOMPRESSED (99%)",
    };
    EXPECT_EQ(shown, restoring);
    platform::SetProcessMessagesHook(nullptr);
}

TEST_F(Lzrw1File, EmptyFileReportHasNoPercentage) {
    std::vector<std::string> shown;
    lz.OnRepaint = [&shown](const std::string& caption) { shown.push_back(caption); };
    WriteFile(dir / "empty", {});
    Compress(dir / "empty", dir / "empty.z");
    EXPECT_EQ(shown, std::vector<std::string>{dir / "empty" + " SUCCESFULLY COMPRESSED"});
    Decompress(dir / "empty.z", dir / "out");
    EXPECT_EQ(lz.Caption(), dir / "empty.z" + " SUCCESFULLY DECOMPRESSED (0%)");
}

TEST_F(Lzrw1File, InvisibleCompressorKeepsItsCaption) {
    int repaints = 0;
    lz.OnRepaint = [&repaints](const std::string&) { ++repaints; };
    lz.Visible = false;
    lz.SetCaption("unchanged");
    WriteFile(dir / "in", testdata::Structured(70000, 2));
    Compress(dir / "in", dir / "in.z");
    Decompress(dir / "in.z", dir / "out");
    EXPECT_EQ(repaints, 0);
    EXPECT_EQ(lz.Caption(), "unchanged");
}

TEST_F(Lzrw1File, DecompressFollowsTheIdentifierNotTheMode) {
    WriteFile(dir / "in", testdata::Structured(5000, 4));
    Compress(dir / "in", dir / "in.z");
    lz.CompressMode = TCompressMode::Good;
    Decompress(dir / "in.z", dir / "out");
    EXPECT_EQ(ReadFile(dir / "out"), ReadFile(dir / "in"));
}

TEST_F(Lzrw1File, SuccessReplacesAnExistingOutput) {
    WriteFile(dir / "in", testdata::Structured(1000, 5));
    WriteFile(dir / "in.z", kPrecious);
    Compress(dir / "in", dir / "in.z");
    WriteFile(dir / "out", kPrecious);
    Decompress(dir / "in.z", dir / "out");
    EXPECT_EQ(ReadFile(dir / "out"), ReadFile(dir / "in"));
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "in.z", "out"}));
}

// The fixture of compressed files: each restores, or fails with its message
// and leaves neither an output nor a temporary file, and an existing output
// untouched.
TEST_F(Lzrw1File, FixtureFilesRestoreOrFailCleanly) {
    const std::string data = VANTREL_TEST_DATA;
    struct Case {
        const char* file;
        const char* outcome;   // "": restores; "corrupt", "read", "not": fails with that message
        const char* restored;  // the restored text; nullptr: 32769 zero bytes
    };
    const Case cases[] = {
        {"valid-empty.wrzl", "", ""},
        {"valid-bbbbbba.wrzl", "", "bbbbbba"},
        {"valid-zeros-32769.wrzl", "", nullptr},
        {"cut-after-full-block.wrzl", "corrupt", nullptr},
        {"size-field-altered.wrzl", "corrupt", nullptr},
        {"size-field-altered-full-block.wrzl", "corrupt", nullptr},
        {"block-length-too-large.wrzl", "corrupt", nullptr},
        {"copy-before-start.wrzl", "corrupt", nullptr},
        {"run-past-32768.wrzl", "corrupt", nullptr},
        {"cut-inside-block.wrzl", "read", nullptr},
        {"cut-inside-length-field.wrzl", "read", nullptr},
        {"cut-inside-size-field.wrzl", "read", nullptr},
        {"short-identifier.bin", "read", nullptr},
        {"not-compressed.txt", "not", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string in = data + "/" + c.file;
        const std::string kind = c.outcome;
        WriteFile(dir / "existing", kPrecious);
        if (kind.empty()) {
            Decompress(in, dir / "restored");
            Bytes out = ReadFile(dir / "restored");
            EXPECT_EQ(out, c.restored ? testdata::Text(c.restored) : Bytes(32769, 0));
            platform::DeleteFile(dir / "restored");
        } else {
            std::string message = kind == "corrupt" ? "Lzrw1/KH : Sizes do not match !! Corruption"
                                : kind == "read"    ? "Lzrw1 : ERROR READING FROM " + in + " !"
                                                    : "Lzrw1 : " + in + " : NOT A COMPRESSED FILE !";
            ExpectFailure([&] { Decompress(in, dir / "restored"); }, message);
            ExpectFailure([&] { Decompress(in, dir / "existing"); }, message);
            EXPECT_EQ(ReadFile(dir / "existing"), kPrecious);
        }
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"existing"});
    }
}

TEST_F(Lzrw1File, MissingFilesAndFoldersFailWithTheirMessages) {
    WriteFile(dir / "in", testdata::Structured(100, 6));
    ExpectFailure([&] { Compress(dir / "missing", dir / "out"); },
                  "Lzrw1 : Cannot obtain size of " + dir / "missing");
    ExpectFailure([&] { Decompress(dir / "missing", dir / "out"); },
                  "Lzrw1 : Inputfile " + dir / "missing" + " not found !");
    ExpectFailure([&] { Decompress(dir.path(), dir / "out"); },
                  "Lzrw1 : Inputfile " + dir.path() + " not found !");
    ExpectFailure([&] { Compress(dir.path(), dir / "out"); }, "Lzrw1 : Cannot obtain size of " + dir.path());
    ExpectFailure([&] { Compress(dir / "in", dir / "no-such-folder/out"); },
                  "Lzrw1 : Outputfile " + dir / "no-such-folder/out" + " can not be opened !");
    Compress(dir / "in", dir / "in.z");
    ExpectFailure([&] { Decompress(dir / "in.z", dir / "no-such-folder/out"); },
                  "Lzrw1 : Outputfile " + dir / "no-such-folder/out" + " can not be opened !");
    // A folder, or no name at all, cannot be the output either.
    ExpectFailure([&] { Decompress(dir / "in.z", dir.path()); },
                  "Lzrw1 : Outputfile " + dir.path() + " can not be opened !");
    ExpectFailure([&] { Compress(dir / "in", ""); }, "Lzrw1 : Outputfile  can not be opened !");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "in.z"}));
}

// A compressed file stored inside another (between other bytes) restores from
// where it lies, in both methods and on one thread or with the overlap thread,
// without moving the outer file's position; cut short, it fails as a file cut
// short does, naming InputFile, and leaves no output.
TEST_F(Lzrw1File, InputPartRestoresWhereItLies) {
    for (const TCompressMode mode : {TCompressMode::Fast, TCompressMode::Good}) {
        for (const std::size_t n : {0u, 5000u, 300000u}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + " " + std::to_string(n));
            const Bytes plain = testdata::Structured(n, n + 1);
            WriteFile(dir / "in", plain);
            lz.CompressMode = mode;
            Compress(dir / "in", dir / "in.z");
            const Bytes packed = ReadFile(dir / "in.z");
            Bytes outer = testdata::Random(777, 2);
            outer.insert(outer.end(), packed.begin(), packed.end());
            const Bytes after = testdata::Random(99, 3);
            outer.insert(outer.end(), after.begin(), after.end());
            WriteFile(dir / "outer", outer);
            platform::File file;
            ASSERT_TRUE(file.OpenRead(dir / "outer"));
            ASSERT_TRUE(file.Seek(5));
            for (const unsigned threads : {1u, 2u}) {
                lz.Threads = threads;
                lz.SetInputPart(file, 777, static_cast<std::int64_t>(packed.size()));
                EXPECT_EQ(Decompress("named", dir / "out"), static_cast<std::int64_t>(n));
                EXPECT_EQ(ReadFile(dir / "out"), plain);
                platform::DeleteFile(dir / "out");
                if (n == 0) continue;
                lz.SetInputPart(file, 777, static_cast<std::int64_t>(packed.size()) / 2);
                try {
                    Decompress("named", dir / "out");
                    ADD_FAILURE() << "a part cut short restored";
                } catch (const ELzrw1Exception& e) {
                    EXPECT_EQ(std::string(e.what()), mode == TCompressMode::Fast
                                                         ? "Lzrw1 : ERROR READING FROM named !"
                                                         : "Lzrw1/LZH : Sizes do not match !! Corruption");
                }
                EXPECT_FALSE(platform::FileExists(dir / "out"));
            }
            lz.ClearInputPart();
            EXPECT_EQ(file.Position(), 5);
            char c = 0;
            EXPECT_EQ(file.Read(&c, 1), 1);
            EXPECT_EQ(static_cast<std::uint8_t>(c), outer[5]);
        }
    }
}

// An output set to write into takes the compressed file after what it holds
// already and stays open at its end; no file of the output's name is made.
TEST_F(Lzrw1File, OutputIntoAnOpenFileFollowsWhatItHolds) {
    const Bytes plain = testdata::Structured(300000, 4);
    WriteFile(dir / "in", plain);
    for (const TCompressMode mode : {TCompressMode::Fast, TCompressMode::Good}) {
        for (const unsigned threads : {1u, 2u}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + " " + std::to_string(threads));
            lz.CompressMode = mode;
            lz.Threads = threads;
            Compress(dir / "in", dir / "in.z");
            Bytes expected = testdata::Text("before");
            const Bytes packed = ReadFile(dir / "in.z");
            expected.insert(expected.end(), packed.begin(), packed.end());

            platform::File memory;
            ASSERT_TRUE(memory.CreateInMemory("memory"));
            ASSERT_EQ(memory.Write("before", 6), 6);
            lz.SetOutputInto(memory);
            EXPECT_EQ(Compress(dir / "in", dir / "named"), static_cast<std::int64_t>(packed.size()));
            EXPECT_FALSE(platform::FileExists(dir / "named"));
            ASSERT_TRUE(memory.IsOpen());
            EXPECT_EQ(memory.Position(), static_cast<std::int64_t>(expected.size()));
            Bytes held(expected.size() + 1);
            EXPECT_EQ(memory.ReadAt(held.data(), held.size(), 0), static_cast<std::int64_t>(expected.size()));
            held.pop_back();
            EXPECT_EQ(held, expected);

            ExpectFailure([&] { Compress(dir / "missing", dir / "named"); },
                          "Lzrw1 : Cannot obtain size of " + dir / "missing");
            EXPECT_TRUE(memory.IsOpen());
            lz.ClearOutputInto();
            Compress(dir / "in", dir / "named");
            EXPECT_EQ(ReadFile(dir / "named"), packed);
            platform::DeleteFile(dir / "named");
        }
    }
}

// The size field is signed 32-bit: an input of 2 GiB is refused before any
// output exists (a sparse file, so nothing is really written).
TEST_F(Lzrw1File, InputOf2GiBIsRefusedBeforeAnyOutput) {
    const std::string big = dir / "big";
    WriteFile(big, {});
    ASSERT_EQ(::truncate(big.c_str(), std::int64_t{1} << 31), 0);
    WriteFile(dir / "out", kPrecious);
    ExpectFailure([&] { Compress(big, dir / "out"); }, "Lzrw1 : Cannot obtain size of " + big);
    EXPECT_EQ(ReadFile(dir / "out"), kPrecious);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"big", "out"}));
}

// A write that stores fewer bytes than asked (here: a file size limit) fails
// with the write message and leaves an existing output as it was.
TEST_F(Lzrw1File, ShortWriteFailsAndKeepsTheExistingOutput) {
    WriteFile(dir / "in", testdata::Random(200000, 8));
    WriteFile(dir / "out", kPrecious);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 50000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    ExpectFailure([&] { Compress(dir / "in", dir / "out"); }, "Lzrw1 : ERROR WRITING TO " + dir / "out" + " !");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(ReadFile(dir / "out"), kPrecious);
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "out"}));
}

// An input that changes size while it is compressed (changed from the
// message hook, which runs after the header is written and after every read
// of the input) fails with the read message in both modes, and an existing
// output stays as it was, with no temporary left beside it. Fast mode reads
// up to 1 MiB at a time, so its input is longer.
TEST_F(Lzrw1File, InputThatChangesSizeMidwayFails) {
    struct Case {
        TCompressMode mode;
        std::size_t length;
        std::int64_t newLength;  // -1: grows by 1000 bytes
    };
    constexpr std::size_t kFastLength = 2621440;
    const Case cases[] = {
        {TCompressMode::Fast, kFastLength, 1572864}, {TCompressMode::Fast, kFastLength, 10000},
        {TCompressMode::Fast, kFastLength, -1},      {TCompressMode::Good, 200000, 50000},
        {TCompressMode::Good, 200000, 10000},        {TCompressMode::Good, 200000, -1},
    };
    const std::string in = dir / "in";
    for (const Case& c : cases) {
        WriteFile(in, testdata::Structured(c.length, 4));
        WriteFile(dir / "out", kPrecious);
        int calls = 0;
        platform::SetProcessMessagesHook([&] {
            if (++calls != 3) return;  // after the first block was read
            if (c.newLength >= 0) {
                ASSERT_EQ(::truncate(in.c_str(), c.newLength), 0);
            } else {
                Bytes grown = ReadFile(in);
                grown.resize(grown.size() + 1000, 'g');
                WriteFile(in, grown);
            }
        });
        lz.CompressMode = c.mode;
        ExpectFailure([&] { Compress(in, dir / "out"); }, "Lzrw1 : ERROR READING FROM " + in + " !");
        platform::SetProcessMessagesHook(nullptr);
        EXPECT_GE(calls, 3);
        EXPECT_EQ(ReadFile(dir / "out"), kPrecious);
        EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in", "out"}));
    }
}

}  // namespace
