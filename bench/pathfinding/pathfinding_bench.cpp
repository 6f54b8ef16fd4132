// A* on a 256 x 256 grid with obstacles against a plain Dijkstra baseline
// (std::priority_queue, fresh buffers per search) over the same grid and the
// same move rules, plus the service round trip and graph loading.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "pathfinding/astar_search.h"
#include "pathfinding/graph_serializer.h"
#include "pathfinding/path_service.h"
#include "pathfinding/seeker.h"
#include "pathfinding/tests/reference_dijkstra.h"

namespace {

using namespace tessera::pathfinding;

constexpr int SIZE = 256;

// Random blocks (20%) and long walls with gaps, so searches must detour.
GridGraph MakeField() {
  GridGraph g({.width = SIZE, .depth = SIZE, .center = {SIZE / 2.0f, SIZE / 2.0f, 0}});
  // The seed is fixed and the standard defines this generator's output, so the blocks are the same
  // in every run and timings can be compared.
  std::mt19937 random(7);
  for (int i = 0; i < g.NodeCount(); ++i) {
    // A node with no flags lacks bit 0, the tag that the searches below ask for with 1u, so it is
    // closed to them.
    if (random() % 100 < 20) g.SetFlags(i, 0);
  }
  // Walls stand at x = 32, 80, 128, 176 and 224. Rows where y % 64 is 0 to 4 stay untouched, which
  // leaves gaps at y = 0-4, 64-68, 128-132 and 192-196, less the cells the random pass has already
  // closed.
  for (int x = 32; x < SIZE; x += 48) {
    for (int y = 0; y < SIZE; ++y) {
      if (y % 64 > 4) g.SetFlags(g.Index({x, y}), 0);
    }
  }
  return g;
}

// The grid is built on the first call. The benchmarks make that call during set-up, so the build
// stays out of the timed loops.
const GridGraph& Field() {
  static const GridGraph field = MakeField();
  return field;
}

// Start/goal pairs far apart, moved onto open nodes.
std::vector<std::pair<int, int>> Pairs() {
  const GridGraph& g = Field();
  std::vector<std::pair<int, int>> pairs;
  std::mt19937 random(11);
  while (pairs.size() < 16) {
    // Braces evaluate their elements left to right, so x takes its random number before y with any
    // compiler and the pairs stay the same. Starts are drawn from x 0-39, goals from x 216-255.
    const Vec3 a = g.CellCenter({static_cast<int>(random() % 40), static_cast<int>(random() % SIZE)});
    const Vec3 b = g.CellCenter({SIZE - 1 - static_cast<int>(random() % 40), static_cast<int>(random() % SIZE)});
    pairs.emplace_back(*g.GetNearest(a, 1u), *g.GetNearest(b, 1u));
  }
  return pairs;
}

void BM_Baseline_Dijkstra(benchmark::State& state) {
  const auto pairs = Pairs();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [start, goal] = pairs[i++ % pairs.size()];
    benchmark::DoNotOptimize(testing::ReferenceDijkstra(Field(), start, goal, 1u));
  }
}
BENCHMARK(BM_Baseline_Dijkstra);

// The search object and the node list outlive the loop, so storage they hold can serve the next
// search, while the baseline starts afresh. Pairs are taken in the same rotation as in the
// baseline.
void AStar(benchmark::State& state, Heuristic heuristic) {
  const auto pairs = Pairs();
  AStarSearch search;
  std::vector<int> nodes;
  std::size_t i = 0;
  long expanded = 0, found = 0;
  for (auto _ : state) {
    const auto& [start, goal] = pairs[i++ % pairs.size()];
    search.Begin(Field(), start, goal, 1u, {heuristic, 1.0f});
    found += search.Run() == AStarSearch::Status::Found;
    search.ExtractPath(nodes);
    expanded += search.Expanded();
    benchmark::DoNotOptimize(nodes.data());
  }
  state.counters["expanded/search"] = benchmark::Counter(static_cast<double>(expanded) / state.iterations());
  // A value of 1 means each timed search reached its goal; anything lower means the time includes
  // searches without a path.
  state.counters["found"] = benchmark::Counter(static_cast<double>(found) / state.iterations());
}
void BM_AStar_Octile(benchmark::State& state) { AStar(state, Heuristic::Diagonal); }
void BM_AStar_Manhattan(benchmark::State& state) { AStar(state, Heuristic::Manhattan); }
// With a zero estimate, nodes are ordered by the cost so far, as in Dijkstra, so this run
// separates the gain of the implementation from that of the heuristic.
void BM_AStar_NoHeuristic(benchmark::State& state) { AStar(state, Heuristic::None); }
BENCHMARK(BM_AStar_Octile);
BENCHMARK(BM_AStar_Manhattan);
BENCHMARK(BM_AStar_NoHeuristic);

// Submit, one Tick (search, point list, smoothing, delivery), release.
void BM_PathService_RoundTrip(benchmark::State& state) {
  PathService service;
  GraphSet set;
  set.grids.push_back(Field());
  service.SetGraphs(std::move(set));
  // The wide time budget lets a single Tick finish the whole search; otherwise an iteration might
  // time only part of one.
  service.Settings().maxFrameTime = std::chrono::seconds(1);
  Seeker seeker;
  seeker.traversableTags = 1u;
  seeker.smoothing = SimpleSmooth{};
  std::size_t points = 0;
  // Only the point count is kept, so nothing refers to the path after delivery.
  seeker.SetPathCallback([&](Path& path) { points = path.VectorPath().size(); });
  const auto pairs = Pairs();
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& [start, goal] = pairs[i++ % pairs.size()];
    seeker.StartPath(service, Field().Position(start), Field().Position(goal));
    service.Tick();
    benchmark::DoNotOptimize(points);
  }
  state.counters["paths made"] = static_cast<double>(service.Pool().Created());
}
BENCHMARK(BM_PathService_RoundTrip);

void BM_LoadGraph_256x256(benchmark::State& state) {
  GraphSet set;
  set.grids.push_back(Field());
  const std::vector<std::byte> bytes = GraphSerializer::Save(set);
  for (auto _ : state) {
    Result<GraphSet> loaded = GraphSerializer::Load(bytes);
    benchmark::DoNotOptimize(loaded.Ok());
  }
  // The rate is measured against the size of the saved bytes, not the graph's size in memory.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadGraph_256x256);

}  // namespace
