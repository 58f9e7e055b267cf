// The binary file service and the replacing output file: counts at end of
// file and on failure, and that a target is replaced only on commit, with no
// temporary file left behind either way.
#include "platform/File.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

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
