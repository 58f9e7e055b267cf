// SPDX-License-Identifier: MIT
// Plumbing shared by the compression benchmarks: the MB/s counter, and whole
// files of a corpus part compressed and restored by Tlzrw1 in the temporary
// folder (page cache speed).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "bench/Corpus.h"
#include "compression/LZRW1.h"
#include "platform/FileSystem.h"

namespace bench {

// Counter "MB": megabytes of uncompressed data per second.
inline void SetRate(benchmark::State& state, std::size_t bytesPerIteration) {
    state.counters["MB"] = benchmark::Counter(
        static_cast<double>(bytesPerIteration) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The part written to `prefix`<pid>-<part name>.in, with names for its
// compressed file (`packedExtension`) and its restored copy (.out); all three
// are removed at the end.
struct FileFixture {
    std::string in, packed, out;
    std::size_t size;
    FileFixture(const CorpusPart& part, const std::string& prefix, const std::string& packedExtension)
        : size(part.data.size()) {
        const std::string base =
            platform::TempDirectory() + "/" + prefix + std::to_string(::getpid()) + "-" + part.name;
        in = base + ".in";
        packed = base + packedExtension;
        out = base + ".out";
        std::FILE* f = std::fopen(in.c_str(), "wb");
        std::fwrite(part.data.data(), 1, part.data.size(), f);
        std::fclose(f);
    }
    ~FileFixture() {
        platform::DeleteFile(in);
        platform::DeleteFile(packed);
        platform::DeleteFile(out);
    }
    FileFixture(const FileFixture&) = delete;
    FileFixture& operator=(const FileFixture&) = delete;
};

// Sets `lz` to compress the fixture's input in `mode` into its compressed file.
inline void SetUpCompress(compression::Tlzrw1& lz, const FileFixture& files, compression::TCompressMode mode) {
    lz.CompressMode = mode;
    lz.Visible = false;
    lz.InputFile = files.in;
    lz.OutputFile = files.packed;
}

// Compress of the fixture's input in `mode`, each iteration.
inline void BenchFileCompress(benchmark::State& state, const FileFixture& files, compression::TCompressMode mode) {
    compression::Tlzrw1 lz;
    SetUpCompress(lz, files, mode);
    for (auto _ : state) benchmark::DoNotOptimize(lz.Compress());
    SetRate(state, files.size);
}

// Decompress of the fixture's input compressed once in `mode`, each iteration.
inline void BenchFileDecompress(benchmark::State& state, const FileFixture& files, compression::TCompressMode mode) {
    compression::Tlzrw1 lz;
    SetUpCompress(lz, files, mode);
    lz.Compress();
    lz.InputFile = files.packed;
    lz.OutputFile = files.out;
    for (auto _ : state) benchmark::DoNotOptimize(lz.Decompress());
    SetRate(state, files.size);
}

}  // namespace bench
