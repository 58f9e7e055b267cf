// SPDX-License-Identifier: MIT
// The binary file service and the replacing output file: counts at end of
// file and on failure, and that a target is replaced only on commit, with no
// temporary file left behind either way.
#include "platform/File.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/compression/TempDir.h"
#include "tests/compression/TestData.h"

using testdata::ReadFile;
using testdata::TempDir;
using testdata::Text;
using testdata::WriteFile;

namespace {

TEST(PlatformFile, ReadCountsStopAtTheEnd) {
    TempDir dir;
    WriteFile(dir / "f", Text("hello"));
    platform::File f;
    ASSERT_TRUE(f.OpenRead(dir / "f"));
    char buf[8];
    EXPECT_EQ(f.Read(buf, 3), 3);
    EXPECT_FALSE(f.Eof());
    EXPECT_EQ(f.Read(buf, 8), 2);
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Read(buf, 8), 0);
    EXPECT_EQ(f.Size(), 5);
    ASSERT_TRUE(f.Seek(1));
    EXPECT_EQ(f.Read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "el");
}

TEST(PlatformFile, FailuresAreReportedByResult) {
    TempDir dir;
    platform::File f;
    EXPECT_FALSE(f.OpenRead(dir / "missing"));
    EXPECT_FALSE(f.Create(dir / "no-folder/f"));
    char buf[1];
    EXPECT_EQ(f.Read(buf, 1), -1);
    EXPECT_EQ(f.Write(buf, 1), -1);
    EXPECT_EQ(platform::FileLength(dir / "missing"), -1);
    EXPECT_EQ(platform::FileLength(dir.path()), -1) << "a folder has no file length";
}

// The position a file follows itself must be the one the system holds, or the
// next read would take other bytes: mixed reads, writes, seeks and short
// reads are checked against the system's own read of the next bytes.
TEST(PlatformFile, FollowedPositionIsTheSystemsPosition) {
    TempDir dir;
    WriteFile(dir / "f", Text("0123456789"));
    platform::File f;
    ASSERT_TRUE(f.OpenExisting(dir / "f"));
    EXPECT_EQ(f.Write("ab", 2), 2);
    EXPECT_EQ(f.Position(), 2);
    ASSERT_TRUE(f.Seek(7));
    EXPECT_EQ(f.Write("xyz", 3), 3);
    EXPECT_EQ(f.Position(), 10);
    ASSERT_TRUE(f.Close());
    ASSERT_TRUE(f.OpenRead(dir / "f"));
    char buf[16];
    EXPECT_EQ(f.Read(buf, 4), 4);
    EXPECT_EQ(f.Position(), 4);
    EXPECT_EQ(f.Read(buf, 16), 6) << "a short read moves by what it read";
    EXPECT_EQ(f.Position(), 10);
    EXPECT_TRUE(f.Eof());
    ASSERT_TRUE(f.Seek(3));
    EXPECT_FALSE(f.Seek(-1));
    EXPECT_EQ(f.Position(), 3);
    EXPECT_EQ(f.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "3456");
    EXPECT_EQ(f.Read(buf, 16), 3);
    EXPECT_EQ(std::string(buf, 3), "xyz");
}

// A part reads as a file of its own and never moves the whole file's
// position; a duplicate reads at offsets and refuses what would move the
// position it shares.
TEST(PlatformFile, PartsAndDuplicatesLeaveThePositionAlone) {
    TempDir dir;
    WriteFile(dir / "f", Text("headPARTtail"));
    platform::File whole;
    ASSERT_TRUE(whole.OpenRead(dir / "f"));
    char buf[16];
    ASSERT_EQ(whole.Read(buf, 2), 2);

    platform::File part;
    ASSERT_TRUE(part.OpenPart(whole, 4, 4));
    EXPECT_EQ(part.Size(), 4);
    EXPECT_EQ(part.Read(buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "PAR");
    EXPECT_EQ(part.Position(), 3);
    EXPECT_EQ(part.Read(buf, 16), 1) << "nothing is read beyond the part";
    EXPECT_EQ(buf[0], 'T');
    EXPECT_EQ(part.Read(buf, 16), 0);
    EXPECT_TRUE(part.Eof());
    ASSERT_TRUE(part.Seek(1));
    EXPECT_EQ(part.Read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "AR");
    EXPECT_EQ(part.ReadAt(buf, 16, 2), 2);
    EXPECT_EQ(part.Write("x", 1), -1);
    platform::File inner;
    ASSERT_TRUE(inner.OpenPart(part, 1, 2));
    EXPECT_EQ(inner.Read(buf, 16), 2);
    EXPECT_EQ(std::string(buf, 2), "AR");
    EXPECT_TRUE(part.Close());
    EXPECT_FALSE(part.OpenPart(whole, -1, 2));

    platform::File reader;
    ASSERT_TRUE(reader.Duplicate(whole));
    EXPECT_EQ(reader.ReadAt(buf, 4, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "tail");
    EXPECT_EQ(reader.Read(buf, 1), -1);
    EXPECT_FALSE(reader.Seek(0));
    EXPECT_TRUE(reader.Close());

    EXPECT_EQ(whole.Position(), 2);
    EXPECT_EQ(whole.Read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "ad") << "the whole file's position moved";
    EXPECT_TRUE(whole.Close());
}

// Reads through a buffer take the same bytes, counts and positions as plain
// reads, whatever the buffer's size against the reads and seeks: the same
// steps (reads of 0 to 20 bytes, seeks inside, behind and past the end) run
// on a buffered and a plain file, of a whole file and of a part.
TEST(PlatformFile, BufferedReadsReadWhatPlainReadsRead) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 100; ++i) text += static_cast<char>('!' + i % 90);
    WriteFile(dir / "f", Text(text));
    platform::File whole;
    ASSERT_TRUE(whole.OpenRead(dir / "f"));
    for (const bool part : {false, true}) {
        for (const std::size_t size : {1, 3, 7, 16, 64, 500}) {
            platform::File plain, buffered;
            if (part) {
                ASSERT_TRUE(plain.OpenPart(whole, 10, 70));
                ASSERT_TRUE(buffered.OpenPart(whole, 10, 70));
            } else {
                ASSERT_TRUE(plain.OpenRead(dir / "f"));
                ASSERT_TRUE(buffered.OpenRead(dir / "f"));
            }
            ASSERT_TRUE(buffered.BufferReads(size));
            std::mt19937_64 steps(size);  // the same steps for every run with this buffer
            for (int step = 0; step < 300; ++step) {
                const auto pick = static_cast<std::uint32_t>(steps() >> 40);
                SCOPED_TRACE("part " + std::to_string(part) + ", buffer " + std::to_string(size) + ", step " +
                             std::to_string(step));
                if (pick % 5 == 0) {
                    const std::int64_t to = pick / 5 % 110;
                    ASSERT_EQ(buffered.Seek(to), plain.Seek(to));
                } else {
                    char a[32] = {}, b[32] = {};
                    const std::size_t count = pick / 5 % 21;
                    const std::int64_t got = plain.Read(a, count);
                    ASSERT_EQ(buffered.Read(b, count), got);
                    ASSERT_EQ(std::string(b, got > 0 ? got : 0), std::string(a, got > 0 ? got : 0));
                }
                ASSERT_EQ(buffered.Position(), plain.Position());
                ASSERT_EQ(buffered.Eof(), plain.Eof());
            }
        }
    }
}

// Buffering is for reading: a buffered file refuses writes until it closes,
// and a duplicate, which reads at offsets only, takes no buffer.
TEST(PlatformFile, BufferedFilesAreForReading) {
    TempDir dir;
    WriteFile(dir / "f", Text("0123456789"));
    platform::File f;
    ASSERT_TRUE(f.OpenExisting(dir / "f"));
    EXPECT_FALSE(f.BufferReads(0));
    ASSERT_TRUE(f.BufferReads(4));
    EXPECT_EQ(f.Write("ab", 2), -1);
    ASSERT_TRUE(f.Close());
    ASSERT_TRUE(f.OpenExisting(dir / "f"));
    EXPECT_EQ(f.Write("ab", 2), 2) << "closing ends the buffering";
    platform::File reader;
    ASSERT_TRUE(reader.Duplicate(f));
    EXPECT_FALSE(reader.BufferReads(4));
}

TEST(PlatformReplacingOutput, CommitReplacesTheTarget) {
    TempDir dir;
    WriteFile(dir / "target", Text("old"));
    platform::ReplacingOutput out;
    ASSERT_TRUE(out.Open(dir / "target"));
    ASSERT_EQ(out.file().Write("new!", 4), 4);
    EXPECT_EQ(ReadFile(dir / "target"), Text("old")) << "target changed before commit";
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(ReadFile(dir / "target"), Text("new!"));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"target"});
}

TEST(PlatformReplacingOutput, UncommittedOutputLeavesTheTargetAlone) {
    TempDir dir;
    WriteFile(dir / "target", Text("old"));
    {
        platform::ReplacingOutput out;
        ASSERT_TRUE(out.Open(dir / "target"));
        out.file().Write("partial", 7);
    }
    EXPECT_EQ(ReadFile(dir / "target"), Text("old"));
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"target"});

    platform::ReplacingOutput fresh;
    ASSERT_TRUE(fresh.Open(dir / "new"));
    fresh.Discard();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"target"});
    EXPECT_FALSE(fresh.Open(dir / "no-folder/x"));
}

}  // namespace
