// The binary deltas of a content update: 500 bundles installed with the
// package, of which version 2 changes 50 by small edits (a texture region
// rewritten, a few lines of a text table edited, an entry appended). The
// update engine's whole sequence updates the package from tessera-serve on
// loopback, once from a CDN published with deltas and once, the baseline,
// from a CDN of the same content without them. Each reports the bytes the
// server sent (bytes_fetched) and the time of the whole update.
// Goals: at least 10x fewer bytes with deltas, and the update no slower.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "bench/support/bench_files.h"
#include "bench/support/update_run.h"
#include "io/file_io.h"
#include "testing/test_server.h"
#include "tools/pack/cdn_commands.h"

namespace {

namespace fs = std::filesystem;
using namespace tessera;

constexpr int kBundles = 500;
constexpr int kChanged = 50;
constexpr size_t kBundleSize = 128 << 10;

using bench::WriteFile;

std::string Noise(size_t size, int seed) { return bench::Content(size, seed); }

// A text table of about `size` bytes; `edited` rewrites a few of its lines.
std::string Table(size_t size, int seed, bool edited) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    bool changed = edited && line % 97 == 13 && line < 600;
    text += std::to_string(seed) + "\t" + std::to_string(line) + "\tname_" + std::to_string(line * 7 % 1000) +
            "\t" + (changed ? "new text of the line" : "the line as it was") + "\n";
  }
  return text;
}

// Bundle `i` of a version: every third changed one of each kind of edit.
std::string Bundle(int i, int version) {
  bool changed = version == 2 && i < kChanged;
  if (i % 3 == 1) return Table(kBundleSize, i, changed);
  std::string bytes = Noise(kBundleSize, i);
  if (!changed) return bytes;
  if (i % 3 == 0) {
    std::string region = Noise(8 << 10, 100000 + i);  // a texture region redrawn
    bytes.replace(kBundleSize / 3, region.size(), region);
    return bytes;
  }
  return bytes + Noise(4 << 10, 200000 + i);  // an entry appended
}

// A package at version 1 and a CDN with version 2, published with or
// without deltas.
struct Site {
  fs::path root;
  std::unique_ptr<tessera::testing::TestServer> server;

  Site(bool deltas, const std::string& name)
      : root(fs::temp_directory_path() / ("tessera_delta_bench_" + std::to_string(::getpid()) + "_" + name)) {
    fs::remove_all(root);
    fs::path cdn = root / "cdn" / "game" / "android";
    for (int version : {1, 2}) {
      fs::path src = root / ("v" + std::to_string(version));
      for (int i = 0; i < kBundles; ++i) WriteFile(src / "bundles" / std::to_string(i), Bundle(i, version));
      WriteFile(root / "s" / "main.lua", "return 1");
      pack::PublishCdn({.out = cdn, .version = version, .resources = src, .script = root / "s",
                        .deltaBases = deltas ? 3 : 0});
    }
    ResConfig package = ResConfig::ReadFile(ReadFileBytes(cdn / "resconfig" / "resConfig_1.jz"), true).value();
    for (ResInfo& entry : package.Manifest) {
      entry.isPackageRes = true;
      fs::path held = entry.GetABPath((root / "package" / "gameres").string());
      fs::create_directories(held.parent_path());
      fs::copy_file(root / "v1" / entry.bundleName.str(), held);
    }
    package.SaveFile(root / "package" / "resConfig.jz", true);
    fs::copy_file(cdn / "script" / "script_1", root / "package" / "script");
    server = std::make_unique<tessera::testing::TestServer>(tessera::testing::TestServer::Options{.root = root / "cdn"});
    WriteFile(cdn / "servers" / "staticconfig.txt", "{\"masterCdnUrl\": \"" + server->BaseUrl() + "\"}");
  }
  ~Site() {
    server.reset();
    fs::remove_all(root);
  }

  // Every body byte the server has sent (its counts run from its start).
  uint64_t BytesSent() const {
    std::set<std::string> paths;
    for (const auto& request : server->RequestLog()) paths.insert(request.path);
    uint64_t bytes = 0;
    for (const std::string& path : paths) bytes += server->BodyBytesSent(path);
    return bytes;
  }
};

void RunUpdate(benchmark::State& state, Site& site) {
  uint64_t fetched = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(site.root / "data");
    uint64_t before = site.BytesSent();
    state.ResumeTiming();
    if (!bench::RunUpdateSequence(site.root, site.server->BaseUrl())) state.SkipWithError("the update did not finish");
    state.PauseTiming();
    fetched = site.BytesSent() - before;
    state.ResumeTiming();
  }
  state.counters["bytes_fetched"] = double(fetched);
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
}

void BM_ContentUpdateWithDeltas(benchmark::State& state) {
  static Site site(true, "deltas");
  RunUpdate(state, site);
}

void BM_ContentUpdateFullFiles(benchmark::State& state) {
  static Site site(false, "full");
  RunUpdate(state, site);
}

// The same run judged by its bytes (scripts/bench judges one figure per benchmark).
void BM_ContentUpdateWithDeltasBytes(benchmark::State& state) { BM_ContentUpdateWithDeltas(state); }

BENCHMARK(BM_ContentUpdateFullFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ContentUpdateWithDeltas)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ContentUpdateWithDeltasBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
