// Run: bench_update --benchmark_counters_tabular=true
//
// Goal: reading (ReadFile of the compressed bytes) costs at most 30% more
// than BM_InflateOnly, writing (serialise + compress) at most 30% more than
// BM_DeflateOnly. BM_InflateUnclearedOnly is the reader's own inflate step,
// for telling inflate and parse apart. The machine's other load moves single runs a lot: compare
// the minimum of several repetitions (--benchmark_repetitions=10).

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <memory>
#include <unordered_map>

#include "bench/update/large_res_config.h"
#include "io/deflate_codec.h"
#include "update/res_config.h"

namespace tessera {
namespace {

constexpr int kEntries = 50000;

const ResConfig& LargeConfig() {
  static const ResConfig config = MakeLargeResConfig(kEntries);
  return config;
}

const std::vector<uint8_t>& RawBytes() {
  static const auto raw = LargeConfig().SerializeToMemoryStream();
  return raw;
}
const std::vector<uint8_t>& CompressedBytes() {
  static const auto packed = DeflateStream(StreamFormat::Zlib, RawBytes(), 9);
  return packed;
}

void SetCounters(benchmark::State& state) {
  state.counters["raw_MB"] = double(RawBytes().size()) / 1e6;
  state.counters["zlib_MB"] = double(CompressedBytes().size()) / 1e6;
  state.SetBytesProcessed(int64_t(state.iterations() * RawBytes().size()));
}

void BM_InflateOnly(benchmark::State& state) {
  CompressedBytes();  // built before the clock runs
  for (auto _ : state) benchmark::DoNotOptimize(InflateStream(StreamFormat::Zlib, CompressedBytes()));
  SetCounters(state);
}
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond);

// The reader's own inflate step alone: libdeflate into a buffer of the same
// first guess that is not cleared first (InflateStream zero-fills its
// guess). The difference between this and BM_ReadCompressedReplacing is
// what parsing and building the entries cost.
void BM_InflateUnclearedOnly(benchmark::State& state) {
  const auto& packed = CompressedBytes();
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d(libdeflate_alloc_decompressor(),
                                                                                     &libdeflate_free_decompressor);
  for (auto _ : state) {
    size_t capacity = packed.size() * 4, used = 0;
    auto out = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    if (libdeflate_zlib_decompress(d.get(), packed.data(), packed.size(), out.get(), capacity, &used) != LIBDEFLATE_SUCCESS) {
      state.SkipWithError("inflate failed");
    }
    benchmark::DoNotOptimize(out.get());
  }
  SetCounters(state);
}
BENCHMARK(BM_InflateUnclearedOnly)->Unit(benchmark::kMillisecond);

void BM_ReadCompressed(benchmark::State& state) {
  CompressedBytes();
  for (auto _ : state) {
    auto config = ResConfig::ReadFile(CompressedBytes(), true);
    if (!config) state.SkipWithError(config.error().c_str());
    benchmark::DoNotOptimize(config);
  }
  SetCounters(state);
}
BENCHMARK(BM_ReadCompressed)->Unit(benchmark::kMillisecond);

// Replacing a configuration that is in memory (the update engine's
// pattern): the new one is read while the old one still holds its memory,
// so the heap is warm. BM_ReadCompressed frees each result before the next
// read, and the allocator hands the memory back to the system in between:
// there every read also pays the page faults of the ~16 MB it fills.
void BM_ReadCompressedReplacing(benchmark::State& state) {
  CompressedBytes();
  auto current = ResConfig::ReadFile(CompressedBytes(), true);
  for (auto _ : state) {
    auto next = ResConfig::ReadFile(CompressedBytes(), true);
    benchmark::DoNotOptimize(next);
    current = std::move(next);
  }
  SetCounters(state);
}
BENCHMARK(BM_ReadCompressedReplacing)->Unit(benchmark::kMillisecond);

void BM_DeflateOnly(benchmark::State& state) {
  RawBytes();
  for (auto _ : state) benchmark::DoNotOptimize(DeflateStream(StreamFormat::Zlib, RawBytes(), 9));
  SetCounters(state);
}
BENCHMARK(BM_DeflateOnly)->Unit(benchmark::kMillisecond);

void BM_WriteCompressed(benchmark::State& state) {
  const ResConfig& config = LargeConfig();
  for (auto _ : state) benchmark::DoNotOptimize(DeflateStream(StreamFormat::Zlib, config.SerializeToMemoryStream(), 9));
  SetCounters(state);
}
BENCHMARK(BM_WriteCompressed)->Unit(benchmark::kMillisecond);

// Parsing and serialising alone, for the record.
void BM_ParseRaw(benchmark::State& state) {
  RawBytes();
  for (auto _ : state) benchmark::DoNotOptimize(ResConfig::ReadFile(RawBytes(), false));
  SetCounters(state);
}
BENCHMARK(BM_ParseRaw)->Unit(benchmark::kMillisecond);

void BM_SerialiseRaw(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LargeConfig().SerializeToMemoryStream());
  SetCounters(state);
}
BENCHMARK(BM_SerialiseRaw)->Unit(benchmark::kMillisecond);

// A deep graph: chains of 500 resources (each needs the next), every tenth
// one also needs two of a few shared resources that need one more.
const ResConfig& DeepGraph() {
  static const ResConfig config = [] {
    ResConfig c;
    const int chain = 500;
    auto name = [](int i) { return "scene/chain/res_" + std::to_string(i); };
    for (int s = 0; s < 4; ++s) {
      c.Manifest.Add({.bundleName = "common/shared_" + std::to_string(s), .Dependencies = {"common/allshader"}});
    }
    c.Manifest.Add({.bundleName = "common/allshader"});
    for (int i = 0; i < kEntries; ++i) {
      ResInfo info{.bundleName = name(i)};
      if ((i + 1) % chain != 0) info.Dependencies.push_back(name(i + 1));
      if (i % 10 == 0) {
        info.Dependencies.push_back("common/shared_" + std::to_string(i % 4));
        info.Dependencies.push_back("common/shared_" + std::to_string((i + 1) % 4));
      }
      c.Manifest.Add(std::move(info));
    }
    return c;
  }();
  return config;
}

void BM_AllDependencies(benchmark::State& state) {
  const ResConfig& c = DeepGraph();
  size_t names = 0;
  for (auto _ : state) {
    for (const ResInfo& info : c.Manifest) {
      auto all = c.GetAllDependencies(info.bundleName);
      names += all.size();
      benchmark::DoNotOptimize(all);
    }
  }
  state.counters["names/s"] = benchmark::Counter(double(names), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AllDependencies)->Unit(benchmark::kMillisecond);

void BM_AllDependencyViews(benchmark::State& state) {
  const ResConfig& c = DeepGraph();
  std::vector<std::string_view> all;
  size_t names = 0;
  for (auto _ : state) {
    for (const ResInfo& info : c.Manifest) {
      all.clear();
      c.AppendAllDependencies(info.bundleName, all);
      names += all.size();
      benchmark::DoNotOptimize(all.data());
    }
  }
  state.counters["names/s"] = benchmark::Counter(double(names), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AllDependencyViews)->Unit(benchmark::kMillisecond);

// Baseline: the plain recursive walk over a hash map of names, without the
// cycle guard or the length bound.
void Recurse(const std::unordered_map<std::string, std::vector<std::string>>& graph, const std::string& name,
             std::vector<std::string>& out) {
  auto it = graph.find(name);
  if (it == graph.end()) return;
  for (const auto& dep : it->second) {
    Recurse(graph, dep, out);
    out.push_back(dep);
  }
}

void BM_BaselineRecursiveWalk(benchmark::State& state) {
  std::unordered_map<std::string, std::vector<std::string>> graph;
  for (const ResInfo& info : DeepGraph().Manifest) {
    graph[info.bundleName.str()] = {info.Dependencies.begin(), info.Dependencies.end()};
  }
  size_t names = 0;
  for (auto _ : state) {
    for (const ResInfo& info : DeepGraph().Manifest) {
      std::vector<std::string> all;
      Recurse(graph, info.bundleName.str(), all);
      names += all.size();
      benchmark::DoNotOptimize(all);
    }
  }
  state.counters["names/s"] = benchmark::Counter(double(names), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BaselineRecursiveWalk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessera
