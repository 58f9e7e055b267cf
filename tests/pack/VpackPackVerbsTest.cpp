// End-to-end tests of the vpack pack verbs: create over several --volume
// folders, list, test and extract back, selection options, failed entries
// named on standard error, and the exit statuses 0, 1 and 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

#include "PackTestHelpers.h"

namespace {

using namespace packtest;

struct Outcome {
    int status;
    std::string out, err;
};

Outcome Vpack(const TempDir& dir, const std::string& args) {
    std::string cmd = "cd '" + dir.str() + "' && " VANTREL_BINARY_DIR "/tools/vpack " + args + " >stdout.txt 2>stderr.txt </dev/null";
    int rc = std::system(cmd.c_str());
    Outcome r {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, {}, {}};
    Bytes o = ReadAll(dir / "stdout.txt"), e = ReadAll(dir / "stderr.txt");
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    fs::remove(dir / "stdout.txt");
    fs::remove(dir / "stderr.txt");
    return r;
}

class VpackPack : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "src/sub");
        WriteAll(dir / "src/a.bin", Pattern(30000));
        WriteAll(dir / "src/sub/b.txt", Bytes(20000, 'b'));
        WriteAll(dir / "src/c.bak", {1});
        for (const char* d : {"d1", "d2", "d3", "d4", "out"}) fs::create_directory(dir / d);
    }
    TempDir dir;
    const std::string volumes = "--volume d1 --volume d2 --volume d3 --volume d4";
};

TEST_F(VpackPack, CreateAcrossVolumesThenListTestAndExtract) {
    Outcome c = Vpack(dir, "create --mode fast --volume-size 9000 --exclude '*.bak' " + volumes + " x.pck src");
    ASSERT_EQ(c.status, 0) << c.err;
    for (const char* d : {"d1", "d2", "d3"}) EXPECT_EQ(fs::file_size(dir / (std::string(d) + "/x.pck")), 9000u) << d;
    Outcome l = Vpack(dir, "list " + volumes + " x.pck");
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_NE(l.out.find("sub/b.txt"), std::string::npos);
    EXPECT_EQ(l.out.find("c.bak"), std::string::npos);
    EXPECT_NE(l.out.find("2 entries"), std::string::npos);
    EXPECT_EQ(Vpack(dir, "test " + volumes + " x.pck").status, 0);
    Outcome x = Vpack(dir, "extract -C out " + volumes + " x.pck");
    EXPECT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(ReadAll(dir / "out/a.bin"), Pattern(30000));
    EXPECT_EQ(ReadAll(dir / "out/sub/b.txt"), Bytes(20000, 'b'));

    Outcome few = Vpack(dir, "extract -C out --volume d1 --volume d2 x.pck");
    EXPECT_EQ(few.status, 1);
    Outcome fewCreate = Vpack(dir, "create --mode fast --volume-size 9000 --volume d1 y.pck src");
    EXPECT_EQ(fewCreate.status, 1);
    EXPECT_FALSE(fs::exists(dir / "d1/y.pck"));  // no unfinished pack is left
    EXPECT_FALSE(fs::exists(dir / "d2/y.pck"));
}

TEST_F(VpackPack, SelectionAndFailedEntries) {
    ASSERT_EQ(Vpack(dir, "create --mode store x.pck src").status, 0);
    EXPECT_EQ(Vpack(dir, "extract --plain -C out --item '*.BIN' x.pck").status, 0);
    EXPECT_TRUE(fs::exists(dir / "out/a.bin"));
    EXPECT_FALSE(fs::exists(dir / "out/c.bak"));
    WriteAll(dir / "evil.pck", Volumes(EntryStream({{"..\\up.txt", {1}}, {"ok.txt", {2}}}), {})[0]);
    Outcome e = Vpack(dir, "extract --plain -C out evil.pck");
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.err.find("../up.txt"), std::string::npos) << e.err;
    EXPECT_FALSE(fs::exists(dir / "up.txt"));
    EXPECT_TRUE(fs::exists(dir / "out/ok.txt"));
    Outcome t = Vpack(dir, "test x.pck");  // plain entries are not compressed files
    EXPECT_EQ(t.status, 1);
    EXPECT_NE(t.err.find("a.bin"), std::string::npos);
}

TEST_F(VpackPack, UsageErrorsExitWithTwo) {
    for (const char* args : {"create x.pck", "create --mode best x.pck src", "extract", "list a b",
                             "extract --bogus x.pck", "create --volume-size -5 x.pck src"})
        EXPECT_EQ(Vpack(dir, args).status, 2) << args;
    EXPECT_EQ(Vpack(dir, "list missing.pck").status, 1);
}

}  // namespace
