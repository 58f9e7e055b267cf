// SPDX-License-Identifier: MIT
// Benchmarks of the pack component on a product-like folder (a few hundred
// files of mixed sizes: headers from /usr/include, programs from /usr/bin,
// some empty files), the same on every run on one machine. Pack and Unpack
// per mode, and Unpack of a pack against plain Decompress of the same
// compressed entries one by one, on the same number of threads (counter
// "ratio": what unpacking adds per entry; the goal for Good with one thread
// is at most 1.1). Peers (tar) are in pack-peers.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/Corpus.h"
#include "pack/cPackLz.h"

namespace {

namespace fs = std::filesystem;
using compression::TCompressMode;

std::string MakeTemp(const char* name) {
    std::string pattern = (fs::temp_directory_path() / name).string() + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    return ::mkdtemp(buf.data());
}

// The first `count` of bench::SortedFiles.
std::vector<fs::path> Files(const std::string& root, const std::vector<std::string>& extensions, std::size_t count) {
    std::vector<fs::path> paths = bench::SortedFiles(root, extensions);
    if (paths.size() > count) paths.resize(count);
    return paths;
}

// The product folder: 250 headers, 40 programs (each cut to 1 MB), 10 empty files.
struct Product {
    std::string root = MakeTemp("vpack-bench");
    std::string src = root + "/product";
    std::uint64_t bytes = 0;

    Product() {
        fs::create_directories(src + "/include");
        fs::create_directories(src + "/bin");
        int i = 0;
        for (const auto& p : Files("/usr/include", {".h"}, 250)) Copy(p, src + "/include/h" + std::to_string(i++) + ".h");
        for (const auto& p : Files("/usr/bin", {}, 40)) Copy(p, src + "/bin/" + p.filename().string());
        for (int e = 0; e < 10; ++e) std::ofstream(src + "/empty" + std::to_string(e));
    }
    ~Product() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void Copy(const fs::path& from, const std::string& to) {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
        if (fs::file_size(to) > (1u << 20)) fs::resize_file(to, 1u << 20);
        bytes += fs::file_size(to);
    }
};

Product& TheProduct() {
    static Product product;
    return product;
}

std::unique_ptr<pack::TCustomPack> MakePack(int mode) {
    if (mode < 0) return std::make_unique<pack::TCustomPack>();
    auto lz = std::make_unique<pack::TPackLz>();
    lz->CompressMode = static_cast<TCompressMode>(mode);
    return lz;
}

// Packs the product folder into `file` in `mode`; false when Pack failed.
bool PackProduct(int mode, const std::string& file) {
    auto packer = MakePack(mode);
    packer->PackFileName = file;
    packer->Items = {TheProduct().src};
    packer->PathOption = pack::TPathOption::poRelative;
    return packer->Pack();
}

// The pack of the product in `mode`, made once; empty, with the benchmark
// skipped, when it cannot be made.
std::string PackOf(benchmark::State& state, int mode) {
    std::string file = TheProduct().root + "/product-" + std::to_string(mode) + ".pck";
    if (!fs::exists(file) && !PackProduct(mode, file)) fs::remove(file);
    if (fs::exists(file)) return file;
    state.SkipWithError("Pack failed (mode not available?)");
    return {};
}

void MakeFolders(const std::string& out) {
    fs::remove_all(out);
    fs::create_directories(out + "/include");
    fs::create_directories(out + "/bin");
}

void BM_Pack(benchmark::State& state) {
    int mode = static_cast<int>(state.range(0));
    Product& p = TheProduct();
    std::string file = p.root + "/bench.pck";
    for (auto _ : state) {
        if (!PackProduct(mode, file)) {
            state.SkipWithError("Pack failed (mode not available?)");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes));
    fs::remove(file);
}

void BM_Unpack(benchmark::State& state) {
    int mode = static_cast<int>(state.range(0));
    Product& p = TheProduct();
    const std::string file = PackOf(state, mode);
    if (file.empty()) return;
    std::string out = p.root + "/out";
    for (auto _ : state) {
        state.PauseTiming();
        MakeFolders(out);
        state.ResumeTiming();
        auto unpacker = MakePack(mode < 0 ? -1 : 0);
        unpacker->PackFileName = file;
        unpacker->Directory = out;
        if (!unpacker->Unpack()) state.SkipWithError("Unpack failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes));
}

// The same compressed entries as separate files, each restored by Decompress.
void BM_UnpackAgainstDecompress(benchmark::State& state) {
    int mode = static_cast<int>(state.range(0));
    Product& p = TheProduct();
    const std::string file = PackOf(state, mode);
    if (file.empty()) return;
    // Entry files: the stored bytes of each entry, taken out by an OnOpen that
    // lets the base component copy them verbatim.
    std::string entries = p.root + "/entries";
    std::vector<std::pair<std::string, std::string>> jobs;
    {
        fs::remove_all(entries);
        fs::create_directories(entries);
        pack::TCustomPack copier;
        copier.PackFileName = file;
        copier.Directory = entries;
        int n = 0;
        copier.OnOpen = [&](pack::TCustomPack&, pack::ShortString& name) {
            std::string stored = entries + "/e" + std::to_string(n++);
            jobs.emplace_back(stored, p.root + "/out/" + name.str().substr(entries.size() + 1));
            name = stored;
        };
        copier.Unpack();
    }
    // The two run interleaved, each into a fresh folder; the medians count.
    const auto threads = static_cast<unsigned>(state.range(1));
    std::string out = p.root + "/out";
    std::vector<double> unpackSeconds, decompressSeconds;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        MakeFolders(out);
        auto t0 = Clock::now();
        pack::TPackLz unpacker;
        unpacker.Threads = threads;
        unpacker.PackFileName = file;
        unpacker.Directory = out;
        if (!unpacker.Unpack()) state.SkipWithError("Unpack failed");
        auto t1 = Clock::now();
        MakeFolders(out);
        auto t2 = Clock::now();
        compression::Tlzrw1 lz;
        lz.Threads = threads;
        for (const auto& [in, target] : jobs) {
            lz.InputFile = in;
            lz.OutputFile = target;
            lz.Decompress();
        }
        auto t3 = Clock::now();
        unpackSeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
        decompressSeconds.push_back(std::chrono::duration<double>(t3 - t2).count());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["unpack_s"] = median(unpackSeconds);
    state.counters["decompress_s"] = median(decompressSeconds);
    std::vector<double> ratios;  // of each round's pair
    for (std::size_t i = 0; i < unpackSeconds.size(); ++i) ratios.push_back(unpackSeconds[i] / decompressSeconds[i]);
    state.counters["ratio"] = median(ratios);
}

// Modes: -1 store (base component), 0 Good, 1 Fast, 2 Auto.
BENCHMARK(BM_Pack)->Arg(-1)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unpack)->Arg(-1)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Arguments: mode (1 Fast, 0 Good), threads.
BENCHMARK(BM_UnpackAgainstDecompress)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
