// Run: bench_assets --benchmark_counters_tabular=true
//
// Goal: BM_AsyncQueueLoadsEveryAsset (1,000 small bundles, two text assets
// each, every asset requested through AssetManager::LoadAssetAsync and
// delivered, frames stepped as fast as they come) costs at most 2x
// BM_ReadBundleFilesWhole (the same 1,000 files read whole from disk).
// BM_SyncLoadDependencyChain loads the asset of a bundle whose dependencies
// form a chain 20 deep (21 bundles opened synchronously) and closes them
// again; BM_ReadChainFilesWhole reads those 21 files. Files sit in the page
// cache after the first run, as a phone's recently used bundles do. Compare
// the minimum of several repetitions (--benchmark_repetitions=5).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assets/asset_manager.h"
#include "assets/asset_update_link.h"
#include "engine/bundle/bundle_file.h"
#include "engine/bundle/bundle_writer.h"
#include "engine/engine.h"
#include "engine/jobs/worker_pool.h"
#include "engine/bundle/resources.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

constexpr int kBundles = 1000;
constexpr int kChain = 20;

std::vector<uint8_t> Text(int seed, size_t size) {
  std::mt19937 rng{uint32_t(seed)};
  std::vector<uint8_t> out(size);
  for (auto& c : out) c = uint8_t('a' + rng() % 26);
  return out;
}

// Bundles written into a data folder's download folder, and the
// configuration that describes them.
class BundleWorld {
 public:
  BundleWorld() : root_(fs::temp_directory_path() / ("tessera-bench-assets-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_ / "data/gameres");
    for (int i = 0; i < kBundles; ++i) {
      std::string name = "config/item" + std::to_string(i);
      engine::BundleWriter w(name);
      w.AddAsset("item" + std::to_string(i), "item" + std::to_string(i) + ".txt", "text", Text(i, 300));
      w.AddAsset("item" + std::to_string(i), "item" + std::to_string(i) + ".json", "text", Text(i + kBundles, 200));
      files_.push_back(Add(name, w.Build(), {}));
      paths_.push_back("Config/item" + std::to_string(i) + ".txt");
      paths_.push_back("Config/item" + std::to_string(i) + ".json");
    }
    for (int i = 0; i <= kChain; ++i) {
      std::string name = "config/chain" + std::to_string(i);
      engine::BundleWriter w(name);
      w.AddAsset("chain" + std::to_string(i), "chain" + std::to_string(i) + ".txt", "text", Text(-i, 400));
      std::vector<std::string> deps;
      if (i > 0) deps.push_back("config/chain" + std::to_string(i - 1));
      for (const auto& d : deps) w.AddDependency(d);
      chainFiles_.push_back(Add(name, w.Build(), deps));
    }
  }
  ~BundleWorld() { fs::remove_all(root_); }

  engine::EngineConfig Settings() const { return {.dataFolder = (root_ / "data").string(), .packageFolder = root_.string()}; }
  const ResConfig& config() const { return config_; }
  const std::vector<fs::path>& files() const { return files_; }
  const std::vector<fs::path>& chainFiles() const { return chainFiles_; }
  const std::vector<std::string>& assetPaths() const { return paths_; }

 private:
  fs::path Add(const std::string& name, const std::vector<uint8_t>& bytes, const std::vector<std::string>& deps) {
    ResInfo info;
    info.bundleName = name;
    info.CRC = engine::BundleCrc32(bytes);
    info.size = int64_t(bytes.size());
    for (const auto& d : deps) info.Dependencies.emplace_back(d);
    fs::path file = root_ / "data/gameres" / (name + "_" + std::to_string(info.CRC));
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    config_.Manifest.Add(std::move(info));
    return file;
  }

  fs::path root_;
  ResConfig config_;
  std::vector<fs::path> files_, chainFiles_;
  std::vector<std::string> paths_;
};

const BundleWorld& World() {
  static const BundleWorld world;
  return world;
}

// An engine with a running asset manager over the world's configuration.
struct Loader {
  explicit Loader(const BundleWorld& world) : engine(world.Settings()), state(world.config()) {
    AssetManager::CreateInstance();
    manager = AssetManager::Instance();
    manager->SetUpdateLink(&state);
    bool done = false;
    manager->LoadCommonAsset([&] { done = true; });
    while (!done) engine.Step(0.016f);
  }
  ~Loader() { manager->SetUpdateLink(nullptr); }
  engine::Engine engine;
  FixedResourceState state;
  AssetManager* manager = nullptr;
};

size_t ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes(size_t(fs::file_size(path)));
  in.read(bytes.data(), std::streamsize(bytes.size()));
  return size_t(in.gcount());
}

// The baselines: each file read whole, one after the other.
void ReadAllWhole(benchmark::State& state, const std::vector<fs::path>& files) {
  for (auto _ : state) {
    size_t total = 0;
    for (const auto& f : files) total += ReadWhole(f);
    benchmark::DoNotOptimize(total);
  }
  state.counters["bundles"] = double(files.size());
}

void BM_ReadBundleFilesWhole(benchmark::State& state) { ReadAllWhole(state, World().files()); }
BENCHMARK(BM_ReadBundleFilesWhole)->Unit(benchmark::kMillisecond);

void BM_AsyncQueueLoadsEveryAsset(benchmark::State& state) {
  const BundleWorld& world = World();
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto loader = std::make_unique<Loader>(world);
    state.ResumeTiming();
    size_t delivered = 0, failed = 0;
    for (const auto& path : world.assetPaths()) {
      loader->manager->LoadAssetAsync(
          path, [&](const std::shared_ptr<engine::Asset>&) { ++delivered; }, [&] { ++failed; });
    }
    while (delivered + failed < world.assetPaths().size()) {
      loader->engine.Step(0.016f);
      ++frames;
    }
    if (failed) state.SkipWithError("an asset failed to load");
    state.PauseTiming();
    loader.reset();
    state.ResumeTiming();
  }
  state.counters["assets"] = double(world.assetPaths().size());
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AsyncQueueLoadsEveryAsset)->Unit(benchmark::kMillisecond);

// The trip each bundle open makes, alone: rounds of 8 jobs (the queue's
// routine cap) through a pool of state.range(0) workers (0: one per core),
// each job posting back to a main-thread queue the caller drains until all
// 8 are back, 125 rounds as for 1,000 bundles. BM_InlineRoundTripWork does
// the same posts and drains on the calling thread alone, the floor.
constexpr int kRounds = kBundles / 8;

void BM_WorkerRoundTrips(benchmark::State& state) {
  engine::WorkerPool pool(size_t(state.range(0)));
  engine::MainThreadQueue queue;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      int back = 0;
      for (int j = 0; j < 8; ++j) pool.Submit([&] { queue.Post([&] { ++back; }); });
      while (back < 8) queue.Drain();
    }
  }
  state.counters["threads"] = double(pool.ThreadCount());
  state.counters["rounds"] = double(kRounds);
}
BENCHMARK(BM_WorkerRoundTrips)->Arg(2)->Arg(8)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InlineRoundTripWork(benchmark::State& state) {
  engine::MainThreadQueue queue;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      int back = 0;
      for (int j = 0; j < 8; ++j) queue.Post([&] { ++back; });
      while (back < 8) queue.Drain();
    }
  }
}
BENCHMARK(BM_InlineRoundTripWork)->Unit(benchmark::kMillisecond);

void BM_ReadChainFilesWhole(benchmark::State& state) { ReadAllWhole(state, World().chainFiles()); }
BENCHMARK(BM_ReadChainFilesWhole)->Unit(benchmark::kMicrosecond);

void BM_SyncLoadDependencyChain(benchmark::State& state) {
  const BundleWorld& world = World();
  Loader loader(world);
  const std::string path = "Config/chain" + std::to_string(kChain) + ".txt";
  for (auto _ : state) {
    auto asset = loader.manager->LoadAsset(path);
    if (!asset) state.SkipWithError("the chain's asset did not load");
    benchmark::DoNotOptimize(asset);
    loader.manager->UnloadAssetBundle(path);  // closes the chain again
    asset.reset();
    engine::Resources::UnloadUnusedAssets();
  }
  if (loader.manager->recordCount() != 0) state.SkipWithError("the chain stayed open");
  state.counters["bundles"] = double(kChain + 1);
}
BENCHMARK(BM_SyncLoadDependencyChain)->Unit(benchmark::kMicrosecond);

// Memory per loaded bundle: the heap in use (malloc's count, so the figure
// does not depend on pages the allocator keeps) grown by holding every
// one of the 1,000 bundles open with one of its assets, per bundle; the
// bundles' files are about 600 bytes of text each ("file_bytes").
void BM_MemoryPerLoadedBundle(benchmark::State& state) {
  const BundleWorld& world = World();
  Loader loader(world);
  std::vector<std::shared_ptr<engine::Object>> held;
  held.reserve(world.assetPaths().size());
  double grown = 0;
  for (auto _ : state) {
    const std::size_t before = ::mallinfo2().uordblks;
    for (std::size_t i = 0; i < world.assetPaths().size(); i += 2) held.push_back(loader.manager->LoadAsset(world.assetPaths()[i]));
    grown += double(::mallinfo2().uordblks) - double(before);
    state.PauseTiming();
    for (std::size_t i = 0; i < world.assetPaths().size(); i += 2) loader.manager->UnloadAssetBundle(world.assetPaths()[i]);
    held.clear();
    engine::Resources::UnloadUnusedAssets();
    state.ResumeTiming();
  }
  if (loader.manager->recordCount() != 0) state.SkipWithError("bundles stayed open");
  state.counters["bytes/bundle"] = grown / double(state.iterations()) / kBundles;
  double fileBytes = 0;
  for (const auto& f : world.files()) fileBytes += double(fs::file_size(f));
  state.counters["file_bytes"] = fileBytes / kBundles;
}
BENCHMARK(BM_MemoryPerLoadedBundle)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessera
