// SPDX-License-Identifier: MIT
// fuzz_pack_unpack: Unpack of an arbitrary single-volume pack into a fresh
// folder. The first byte chooses the component (bit 0: TPackLz, else the base
// component); the rest is the pack. Checked: no file is created outside the
// target folder (every target the component creates must lie inside it, and
// afterwards nothing but the pack and the target folder exists in the work
// folder), and no temporary "PCK" file remains. TPackLz unpacks the pack on
// one thread and on several, which must give the same events, result and
// files.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <unistd.h>
#include <vector>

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
    std::unique_ptr<pack::TCustomPack::TRestoreAhead> RestoreAhead(
        const pack::TEntry& entry, const pack::TManifestFile* record, const std::string& target,
        const pack::TPackTargets::TLocation& where, pack::TStoredBytes stored) override {
        if (!Inside(target, folder)) Fail("target outside the folder: " + target);
        // The guard found the target's folder, or the made folder it waits in, inside Directory.
        if (where.place == pack::TFolderPlace::Outside) Fail("restored ahead although refused: " + target);
        return Base::RestoreAhead(entry, record, target, where, std::move(stored));
    }
};

// What one Unpack showed: its events and result, then the files it left.
std::string Outcome(const std::vector<std::string>& events, bool result, const std::string& out) {
    std::string text;
    for (const auto& e : events) text += e + "\n";
    text += result ? "true\n" : "false\n";
    std::vector<std::string> files;
    for (auto& e : fs::recursive_directory_iterator(out)) {
        if (e.is_directory()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files.push_back(e.path().lexically_relative(out).string() + " " +
                        std::string(std::istreambuf_iterator<char>(in), {}));
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) text += f + "\n";
    return text;
}

std::size_t FilesIn(const std::string& dir) {
    std::size_t n = 0;
    for (auto& e : fs::recursive_directory_iterator(dir)) n += !e.is_directory();
    return n;
}

template <typename Pack>
std::string Run(const std::string& work, const std::string& out, const std::uint8_t* data, std::size_t size,
                unsigned threads) {
    {
        std::ofstream(work + "/p.pck", std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Checked<Pack> p;
    if constexpr (std::is_same_v<Pack, pack::TPackLz>) p.Threads = threads;
    std::vector<std::string> events;
    p.folder = out;
    p.PackFileName = work + "/p.pck";
    p.Directory = p.folder;
    p.OnProgress = [&](pack::TCustomPack&, const pack::ShortString& n, std::int32_t percent, bool&) {
        events.push_back("progress " + n.str() + " " + std::to_string(percent));
    };
    p.OnError = [&](pack::TCustomPack&, const pack::ShortString& n) { events.push_back("error " + n.str().substr(out.size())); };
    bool result = false;
    try {
        result = p.Unpack();
    } catch (const std::exception&) {
        // A broken pack may end with a file error; where it wrote matters here.
        events.push_back("exception");
    }
    if (FilesIn(work) != 1 + FilesIn(work + "/out1") + FilesIn(work + "/out3"))
        Fail("a file was written outside the target folder");
    if (FilesIn(work + "/tmp") != 0) Fail("a temporary file was left behind");
    return Outcome(events, result, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    char pattern[] = "/tmp/fuzz-pack-XXXXXX";
    if (!::mkdtemp(pattern)) return 0;
    std::string work = pattern;
    fs::create_directory(work + "/out1");
    fs::create_directory(work + "/out3");
    fs::create_directory(work + "/tmp");
    ::setenv("TMPDIR", (work + "/tmp").c_str(), 1);
    if (data[0] & 1) {
        const std::string one = Run<pack::TPackLz>(work, work + "/out1", data + 1, size - 1, 1);
        const std::string several = Run<pack::TPackLz>(work, work + "/out3", data + 1, size - 1, 3);
        if (one != several) Fail("several threads unpacked otherwise than one:\n" + one + "---\n" + several);
    } else {
        Run<pack::TCustomPack>(work, work + "/out1", data + 1, size - 1, 1);
    }
    std::error_code ec;
    for (auto& e : fs::recursive_directory_iterator(work, ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(work, ec);
    return 0;
}
