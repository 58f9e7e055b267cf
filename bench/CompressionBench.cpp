// SPDX-License-Identifier: MIT
// Throughput of the LZRW1/KH block codec and of whole-file Fast compression
// and restoring, in MB/s of uncompressed data, on the corpus of Corpus.h.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/FileBench.h"
#include "compression/LZRW1.h"
#include "compression/LZRW1KH.h"

namespace {

using compression::lzrw1kh::kBufferSize;
using compression::lzrw1kh::kMaxBlockSize;

// The corpus part cut into encoded blocks, as the file layer would.
struct EncodedPart {
    std::vector<bench::Bytes> blocks;
    std::vector<std::size_t> sizes;
    std::size_t encodedTotal = 0;
};

// Cuts data at every kMaxBlockSize bytes, so a part two and a half blocks long gives three
// entries, the last of half size. Empty data gives none.
EncodedPart Encode(const bench::Bytes& data) {
    EncodedPart e;
    compression::MatchTable table;
    bench::Bytes dest(kBufferSize);
    for (std::size_t at = 0; at < data.size(); at += kMaxBlockSize) {
        std::size_t n = std::min(kMaxBlockSize, data.size() - at);
        std::size_t m = compression::CompressBlock(data.data() + at, n, dest.data(), table);
        e.blocks.emplace_back(dest.begin(), dest.begin() + static_cast<long>(m));
        e.sizes.push_back(n);
        e.encodedTotal += m;
    }
    return e;
}

void BM_CompressBlock(benchmark::State& state, const bench::CorpusPart* part) {
    compression::MatchTable table;
    bench::Bytes dest(kBufferSize);
    std::size_t encoded = 0;
    for (auto _ : state) {
        // Starts over on each pass, so that the ratio below comes from one pass, not from a sum
        // over all iterations.
        encoded = 0;
        for (std::size_t at = 0; at < part->data.size(); at += kMaxBlockSize) {
            std::size_t n = std::min(kMaxBlockSize, part->data.size() - at);
            encoded += compression::CompressBlock(part->data.data() + at, n, dest.data(), table);
        }
        benchmark::DoNotOptimize(dest.data());
    }
    bench::SetRate(state, part->data.size());
    // Encoded size as a share of the plain size: 1 MB out of 2 MB gives 50.
    state.counters["ratio%"] = 100.0 * static_cast<double>(encoded) / static_cast<double>(part->data.size());
}

void BM_DecompressBlock(benchmark::State& state, const bench::CorpusPart* part) {
    // Encoded once before the timed loop, so the rate covers decoding alone.
    EncodedPart e = Encode(part->data);
    bench::Bytes dest(kBufferSize);
    for (auto _ : state) {
        for (std::size_t i = 0; i < e.blocks.size(); ++i) {
            auto r = compression::DecompressBlock(e.blocks[i].data(), e.blocks[i].size(), dest.data(),
                                                  kBufferSize);
            // Checks the flag and the length, not the bytes. SkipWithError marks the run as failed
            // without leaving this inner loop.
            if (r.malformed || r.size != e.sizes[i]) state.SkipWithError("block did not restore");
        }
        benchmark::DoNotOptimize(dest.data());
    }
    bench::SetRate(state, part->data.size());
}

// The part as a file in the temporary folder, under this benchmark's names.
bench::FileFixture Files(const bench::CorpusPart& part) {
    return bench::FileFixture(part, "vantrel-bench-", ".wrzl");
}

void BM_FileCompressFast(benchmark::State& state, const bench::CorpusPart* part) {
    // The temporary fixture lives until this call returns, so its files are there for every
    // iteration and deleted afterwards.
    bench::BenchFileCompress(state, Files(*part), compression::TCompressMode::Fast);
}

void BM_FileDecompress(benchmark::State& state, const bench::CorpusPart* part) {
    // Fast is the mode of the one untimed Compress that makes the input; Decompress finds the
    // method in the file's header.
    bench::BenchFileDecompress(state, Files(*part), compression::TCompressMode::Fast);
}

// Runs as a static initializer, so registration is done before main starts. The loop variable must
// be a reference: its address is kept, and the elements belong to Corpus's static vector, which
// outlives the runs.
const bool kRegistered = [] {
    for (const auto& part : bench::Corpus()) {
        benchmark::RegisterBenchmark(("CompressBlock/" + part.name).c_str(), BM_CompressBlock, &part);
        benchmark::RegisterBenchmark(("DecompressBlock/" + part.name).c_str(), BM_DecompressBlock, &part);
        benchmark::RegisterBenchmark(("FileCompressFast/" + part.name).c_str(), BM_FileCompressFast, &part);
        benchmark::RegisterBenchmark(("FileDecompress/" + part.name).c_str(), BM_FileDecompress, &part);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
