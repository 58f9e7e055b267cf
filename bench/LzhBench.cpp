// Throughput of the LZH codec in memory (encode and decode with inlined byte
// callbacks over vectors) and of whole-file Good compression and restoring,
// in MB/s of uncompressed data, on the corpus of Corpus.h.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "bench/Corpus.h"
#include "compression/LZRW1.h"
#include "compression/lzh.h"
#include "platform/FileSystem.h"

namespace {

void SetRate(benchmark::State& state, std::size_t bytesPerIteration) {
    state.counters["MB"] = benchmark::Counter(
        static_cast<double>(bytesPerIteration) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

struct Source {
    const bench::Bytes* data;
    std::size_t pos = 0;
    void operator()(std::uint8_t* b, std::uint16_t, std::uint16_t& actual) {
        actual = pos < data->size() ? 1 : 0;
        if (actual) *b = (*data)[pos++];
    }
};

struct Sink {
    std::uint8_t* out;
    std::size_t pos = 0;
    void operator()(const std::uint8_t* b, std::uint16_t, std::uint16_t&) { out[pos++] = *b; }
};

bench::Bytes Encode(const bench::Bytes& data) {
    bench::Bytes out(data.size() + data.size() / 4 + 64);
    Source in{&data};
    Sink sink{out.data()};
    compression::LzhEncode(in, sink);
    out.resize(sink.pos);
    return out;
}

void BM_LzhEncode(benchmark::State& state, const bench::CorpusPart* part) {
    bench::Bytes out(part->data.size() + part->data.size() / 4 + 64);
    std::size_t encoded = 0;
    for (auto _ : state) {
        Source in{&part->data};
        Sink sink{out.data()};
        compression::LzhEncode(in, sink);
        encoded = sink.pos;
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state, part->data.size());
    state.counters["ratio%"] = 100.0 * static_cast<double>(encoded) / static_cast<double>(part->data.size());
}

void BM_LzhDecode(benchmark::State& state, const bench::CorpusPart* part) {
    const bench::Bytes stream = Encode(part->data);
    // A final match may run up to 59 bytes past the size.
    bench::Bytes out(part->data.size() + compression::lzh::MAX_MATCH);
    for (auto _ : state) {
        Source in{&stream};
        Sink sink{out.data()};
        compression::LzhDecode(static_cast<std::int32_t>(part->data.size()), in, sink);
        if (sink.pos != part->data.size()) state.SkipWithError("stream did not restore");
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state, part->data.size());
}

// Whole files through Tlzrw1 in the temporary folder (page cache speed).
struct FileFixture {
    std::string in, packed, out;
    explicit FileFixture(const bench::CorpusPart& part) {
        const std::string base =
            platform::TempDirectory() + "/vantrel-bench-lzh-" + std::to_string(::getpid()) + "-" + part.name;
        in = base + ".in";
        packed = base + ".hzl";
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
};

void BM_FileCompressGood(benchmark::State& state, const bench::CorpusPart* part) {
    FileFixture files(*part);
    compression::Tlzrw1 lz;
    lz.CompressMode = compression::TCompressMode::Good;
    lz.Visible = false;
    lz.InputFile = files.in;
    lz.OutputFile = files.packed;
    for (auto _ : state) benchmark::DoNotOptimize(lz.Compress());
    SetRate(state, part->data.size());
}

void BM_FileDecompressGood(benchmark::State& state, const bench::CorpusPart* part) {
    FileFixture files(*part);
    compression::Tlzrw1 lz;
    lz.CompressMode = compression::TCompressMode::Good;
    lz.Visible = false;
    lz.InputFile = files.in;
    lz.OutputFile = files.packed;
    lz.Compress();
    lz.InputFile = files.packed;
    lz.OutputFile = files.out;
    for (auto _ : state) benchmark::DoNotOptimize(lz.Decompress());
    SetRate(state, part->data.size());
}

void BM_Advise(benchmark::State& state, const bench::CorpusPart* part) {
    FileFixture files(*part);
    compression::Tlzrw1 lz;
    lz.InputFile = files.in;
    for (auto _ : state) benchmark::DoNotOptimize(lz.Advise());
}

const bool kRegistered = [] {
    for (const auto& part : bench::Corpus()) {
        benchmark::RegisterBenchmark(("LzhEncode/" + part.name).c_str(), BM_LzhEncode, &part);
        benchmark::RegisterBenchmark(("LzhDecode/" + part.name).c_str(), BM_LzhDecode, &part);
        benchmark::RegisterBenchmark(("FileCompressGood/" + part.name).c_str(), BM_FileCompressGood, &part);
        benchmark::RegisterBenchmark(("FileDecompressGood/" + part.name).c_str(), BM_FileDecompressGood, &part);
        benchmark::RegisterBenchmark(("Advise/" + part.name).c_str(), BM_Advise, &part);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
