// SPDX-License-Identifier: MIT
// Throughput of the LZH codec in memory (encode and decode with inlined byte
// callbacks over vectors; decode also with callbacks that move many bytes a
// call, as the file layer's do, and of many small streams, as a pack's
// entries are) and of whole-file Good compression and restoring, in MB/s of
// uncompressed data, on the corpus of Corpus.h.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/FileBench.h"
#include "compression/LZRW1.h"
#include "compression/lzh.h"

namespace {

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

// The same moving many bytes per call.
struct RunSource {
    static constexpr bool kManyBytes = true;
    const bench::Bytes* data;
    std::size_t pos = 0;
    void operator()(std::uint8_t* b, std::uint16_t count, std::uint16_t& actual) {
        const std::size_t n = std::min<std::size_t>(count, data->size() - pos);
        std::memcpy(b, data->data() + pos, n);
        pos += n;
        actual = static_cast<std::uint16_t>(n);
    }
};

struct RunSink {
    static constexpr bool kManyBytes = true;
    std::uint8_t* out;
    std::size_t pos = 0;
    void operator()(const std::uint8_t* b, std::uint16_t count, std::uint16_t&) {
        std::memcpy(out + pos, b, count);
        pos += count;
    }
};

bench::Bytes Encode(const bench::Bytes& data) {
    bench::Bytes out(data.size() + data.size() / 4 + 64);
    Source in{&data};
    Sink sink{out.data()};
    compression::LzhEncode(in, sink);
    out.resize(sink.pos);
    return out;
}

// state.range(0): threads of the encoder (wall time is the figure that counts
// for more than one).
void BM_LzhEncode(benchmark::State& state, const bench::CorpusPart* part) {
    bench::Bytes out(part->data.size() + part->data.size() / 4 + 64);
    std::size_t encoded = 0;
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        Source in{&part->data};
        Sink sink{out.data()};
        compression::LzhEncode(in, sink, threads);
        encoded = sink.pos;
        benchmark::DoNotOptimize(out.data());
    }
    bench::SetRate(state, part->data.size());
    state.counters["ratio%"] = 100.0 * static_cast<double>(encoded) / static_cast<double>(part->data.size());
}

template <class In, class Out>
void BM_LzhDecode(benchmark::State& state, const bench::CorpusPart* part) {
    const bench::Bytes stream = Encode(part->data);
    // A final match may run up to 59 bytes past the size.
    bench::Bytes out(part->data.size() + compression::lzh::MAX_MATCH);
    for (auto _ : state) {
        In in{&stream};
        Out sink{out.data()};
        compression::LzhDecode(static_cast<std::int32_t>(part->data.size()), in, sink);
        if (sink.pos != part->data.size()) state.SkipWithError("stream did not restore");
        benchmark::DoNotOptimize(out.data());
    }
    bench::SetRate(state, part->data.size());
}

// The first 400 headers under /usr/include, each coded as a stream of its
// own, as the entries of a pack are: every stream starts a fresh model.
struct Entries {
    std::vector<bench::Bytes> plain;
    std::vector<bench::Bytes> coded;
    std::size_t bytes = 0;
};

const Entries& HeaderEntries() {
    static const Entries entries = [] {
        Entries e;
        for (const auto& path : bench::SortedFiles("/usr/include", {".h"})) {
            if (e.plain.size() == 400) break;
            std::ifstream in(path, std::ios::binary);
            e.plain.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            e.coded.push_back(Encode(e.plain.back()));
            e.bytes += e.plain.back().size();
        }
        return e;
    }();
    return entries;
}

void BM_LzhDecodeEntries(benchmark::State& state) {
    const Entries& e = HeaderEntries();
    bench::Bytes out;
    for (auto _ : state) {
        for (std::size_t k = 0; k < e.plain.size(); ++k) {
            out.resize(e.plain[k].size() + compression::lzh::MAX_MATCH);
            RunSource in{&e.coded[k]};
            RunSink sink{out.data()};
            compression::LzhDecode(static_cast<std::int32_t>(e.plain[k].size()), in, sink);
            if (sink.pos != e.plain[k].size()) state.SkipWithError("stream did not restore");
        }
        benchmark::DoNotOptimize(out.data());
    }
    bench::SetRate(state, e.bytes);
    state.counters["entries"] = static_cast<double>(e.plain.size());
}

// Bytes of seven random bits each, shaped like the demo product's program
// modules: nearly all literals, about 128 of them equally frequent, so the
// tree stays flat and about every other update swaps leaves.
const bench::CorpusPart& ModulesPart() {
    static const bench::CorpusPart part = [] {
        bench::CorpusPart p{"modules", bench::Bytes(2 << 20)};
        std::mt19937_64 rng(0x7B175EED);
        for (auto& b : p.data) b = static_cast<std::uint8_t>(0x20 + (rng() & 0x7F));
        return p;
    }();
    return part;
}

// The part as a file in the temporary folder, under this benchmark's names.
bench::FileFixture Files(const bench::CorpusPart& part) {
    return bench::FileFixture(part, "vantrel-bench-lzh-", ".hzl");
}

void BM_FileCompressGood(benchmark::State& state, const bench::CorpusPart* part) {
    bench::BenchFileCompress(state, Files(*part), compression::TCompressMode::Good);
}

void BM_FileDecompressGood(benchmark::State& state, const bench::CorpusPart* part) {
    bench::BenchFileDecompress(state, Files(*part), compression::TCompressMode::Good);
}

void BM_Advise(benchmark::State& state, const bench::CorpusPart* part) {
    const bench::FileFixture files = Files(*part);
    compression::Tlzrw1 lz;
    lz.InputFile = files.in;
    for (auto _ : state) benchmark::DoNotOptimize(lz.Advise());
}

const bool kRegistered = [] {
    for (const auto& part : bench::Corpus()) {
        benchmark::RegisterBenchmark(("LzhEncode/" + part.name).c_str(), BM_LzhEncode, &part)
            ->ArgName("threads")->Arg(1)->Arg(2)->UseRealTime();
        benchmark::RegisterBenchmark(("LzhDecode/" + part.name).c_str(), BM_LzhDecode<Source, Sink>, &part);
        benchmark::RegisterBenchmark(("LzhDecodeRuns/" + part.name).c_str(), BM_LzhDecode<RunSource, RunSink>,
                                     &part);
        // Wall time: the file transfers and the match search run on other threads.
        benchmark::RegisterBenchmark(("FileCompressGood/" + part.name).c_str(), BM_FileCompressGood, &part)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("FileDecompressGood/" + part.name).c_str(), BM_FileDecompressGood, &part)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Advise/" + part.name).c_str(), BM_Advise, &part);
    }
    benchmark::RegisterBenchmark("LzhDecode/modules", BM_LzhDecode<Source, Sink>, &ModulesPart());
    benchmark::RegisterBenchmark("LzhDecodeRuns/modules", BM_LzhDecode<RunSource, RunSink>, &ModulesPart());
    benchmark::RegisterBenchmark("LzhDecodeEntries/headers", BM_LzhDecodeEntries);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
