// fuzz_pack_unpack: Unpack of an arbitrary single-volume pack into a fresh
// folder. The first byte chooses the component (bit 0: TPackLz, else the base
// component); the rest is the pack. Checked: no file is created outside the
// target folder (every target the component creates must lie inside it, and
// afterwards nothing but the pack and the target folder exists in the work
// folder), and no temporary "PCK" file remains.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "pack/cPackLz.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_pack_unpack: %s\n", what.c_str());
    std::abort();
}

bool Inside(const std::string& path, const std::string& folder) {
    fs::path p = fs::path(path).lexically_normal();
    fs::path f = fs::path(folder).lexically_normal();
    auto rel = p.lexically_relative(f);
    return !rel.empty() && *rel.begin() != ".." && !rel.is_absolute();
}

// Checks each target before the component creates it.
template <typename Base>
class Checked : public Base {
public:
    std::string folder;

protected:
    bool CreateTargetFile(const pack::ShortString& FileName, platform::File& F) override {
        if (!Inside(FileName, folder)) Fail("target outside the folder: " + FileName.str());
        return Base::CreateTargetFile(FileName, F);
    }
    bool FinishTargetFile(const pack::ShortString& FileName, platform::File& F) override {
        if (!Inside(FileName, folder)) Fail("target outside the folder: " + FileName.str());
        return Base::FinishTargetFile(FileName, F);
    }
};

std::size_t FilesIn(const std::string& dir) {
    std::size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(dir)) n += !e.is_directory();
    return n;
}

template <typename Pack>
void Run(const std::string& work, const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream(work + "/p.pck", std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Checked<Pack> p;
    p.folder = work + "/out";
    p.PackFileName = work + "/p.pck";
    p.Directory = p.folder;
    try {
        p.Unpack();
    } catch (const std::exception&) {
        // A broken pack may end with a file error; only where it wrote matters here.
    }
    if (FilesIn(work) != 1 + FilesIn(work + "/out")) Fail("a file was written outside the target folder");
    if (FilesIn(work + "/tmp") != 0) Fail("a temporary file was left behind");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    char pattern[] = "/tmp/fuzz-pack-XXXXXX";
    if (!::mkdtemp(pattern)) return 0;
    std::string work = pattern;
    fs::create_directory(work + "/out");
    fs::create_directory(work + "/tmp");
    ::setenv("TMPDIR", (work + "/tmp").c_str(), 1);
    if (data[0] & 1)
        Run<pack::TPackLz>(work, data + 1, size - 1);
    else
        Run<pack::TCustomPack>(work, data + 1, size - 1);
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(work, ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(work, ec);
    return 0;
}
