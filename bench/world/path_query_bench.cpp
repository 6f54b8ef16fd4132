// Path queries on generated 512 x 512 and 1024 x 1024 maps (Moving AI
// format) of three kinds, open ground with obstacles, rooms and mazes, as the maps' walkers
// make them: the path service with jump point search (the setting the
// framework's path manager uses), with and without the walkers' smoothing,
// beside a textbook A* baseline (std::priority_queue with lazy deletion,
// fresh buffers per query) with the same moves (8 neighbours, no corner
// cutting) and costs (1000 / 1414), guided by the Manhattan distance: the
// heuristic the framework's path manager configures for A* (jump point
// search is guided by the exact octile distance). Manhattan overestimates
// diagonal moves, so the baseline may return longer paths. A maze with
// one-cell corridors is measured as well, as the hardest case for jump
// point search.
//
// Before timing, every query is searched by both and the costs compared:
// "longer" counts queries where the service's path is longer than the
// baseline's (the benchmark fails if there is any), "baseline longer" the
// queries where the baseline's is longer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <vector>

#include "bench/world/moving_ai_map.h"
#include "pathfinding/block_tree.h"
#include "pathfinding/jump_point_search.h"
#include "pathfinding/jump_tables.h"
#include "pathfinding/path_service.h"
#include "pathfinding/seeker.h"
#include "pathfinding/simple_smooth.h"

namespace {

using namespace tessera::pathfinding;
using tessera::bench::MapKind;

constexpr int QUERIES = 64;
constexpr float CELL = 0.32f;  // a 2D map's 32-pixel cells

// The baseline: A* as a textbook writes it.
std::optional<std::uint64_t> TextbookAStar(const GridGraph& g, int start, int goal, TagMask mask,
                                           std::vector<int>& path) {
  const int count = g.NodeCount();
  std::vector<std::uint64_t> best(static_cast<std::size_t>(count), UINT64_MAX);
  std::vector<int> parent(static_cast<std::size_t>(count), -1);
  std::vector<bool> closed(static_cast<std::size_t>(count), false);
  using Item = std::pair<std::uint64_t, int>;  // f, node
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  const Int2 target = g.Cell(goal);
  const auto h = [&](Int2 c) {
    return std::uint64_t{1000} * static_cast<std::uint64_t>(std::abs(c.x - target.x) + std::abs(c.y - target.y));
  };
  best[static_cast<std::size_t>(start)] = 0;
  open.push({h(g.Cell(start)), start});
  while (!open.empty()) {
    const int node = open.top().second;
    open.pop();
    if (closed[static_cast<std::size_t>(node)]) continue;
    closed[static_cast<std::size_t>(node)] = true;
    if (node == goal) {
      path.clear();
      for (int n = goal; n != -1; n = parent[static_cast<std::size_t>(n)]) path.push_back(n);
      return best[static_cast<std::size_t>(goal)];
    }
    const Int2 c = g.Cell(node);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        const Int2 n{c.x + dx, c.y + dy};
        if (!g.IsTraversable(n, mask)) continue;
        const bool diagonal = dx != 0 && dy != 0;
        if (diagonal && (!g.IsTraversable({n.x, c.y}, mask) || !g.IsTraversable({c.x, n.y}, mask))) continue;
        const auto index = static_cast<std::size_t>(g.Index(n));
        if (closed[index]) continue;
        const std::uint64_t cost = best[static_cast<std::size_t>(node)] + (diagonal ? 1414 : 1000);
        if (cost < best[index]) {
          best[index] = cost;
          parent[index] = node;
          open.push({cost + h(n), g.Index(n)});
        }
      }
    }
  }
  return std::nullopt;
}

struct Map {
  GridGraph graph;
  std::vector<std::pair<int, int>> queries;
  int longer = 0;          // service path longer than the baseline's
  int baselineLonger = 0;  // baseline path longer than the service's
};

Map MakeMap(MapKind kind, int size, std::uint32_t seed, int corridor = 4) {
  Map map{tessera::bench::ParseMovingAiMap(tessera::bench::GenerateMovingAiMap(kind, size, seed, corridor), CELL)};
  map.queries = tessera::bench::ConnectedQueries(map.graph, QUERIES, size / 4, seed + 1);
  JumpPointSearch search;
  std::vector<int> nodes;
  for (const auto& [start, goal] : map.queries) {
    search.Begin(map.graph, start, goal, 1u);
    search.Run();
    const std::uint64_t ours = search.PathCost();
    const std::uint64_t theirs = TextbookAStar(map.graph, start, goal, 1u, nodes).value_or(0);
    map.longer += ours > theirs;
    map.baselineLonger += theirs > ours;
  }
  return map;
}

const Map& Maps(int index) {
  static const std::vector<Map> maps = [] {
    std::vector<Map> made;
    for (const int size : {512, 1024}) {
      made.push_back(MakeMap(MapKind::Open, size, 101));
      made.push_back(MakeMap(MapKind::Rooms, size, 202));
      made.push_back(MakeMap(MapKind::Maze, size, 303));
      made.push_back(MakeMap(MapKind::Maze, size, 404, 1));
    }
    return made;
  }();
  return maps[static_cast<std::size_t>(index)];
}

// Each iteration runs the map's whole query set, so every benchmark weighs
// the queries alike (their costs differ by orders of magnitude).
void Report(benchmark::State& state, const Map& map) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(map.queries.size()));  // queries per second
  state.counters["longer"] = map.longer;
  state.counters["baseline longer"] = map.baselineLonger;
  if (map.longer > 0) state.SkipWithError("a path is longer than the baseline's");
}

void BM_Baseline_TextbookAStar(benchmark::State& state, int mapIndex) {
  const Map& map = Maps(mapIndex);
  std::vector<int> nodes;
  for (auto _ : state) {
    for (const auto& [start, goal] : map.queries) {
      benchmark::DoNotOptimize(TextbookAStar(map.graph, start, goal, 1u, nodes));
    }
  }
  Report(state, map);
}

// A walker's query through the service: request, one Tick (search, points,
// smoothing when asked), delivery.
void ServiceQueries(benchmark::State& state, int mapIndex, SearchAlgorithm algorithm, bool smoothing) {
  const Map& map = Maps(mapIndex);
  PathService service({.algorithm = algorithm, .maxFrameTime = std::chrono::seconds(1)});
  GraphSet set;
  set.grids.push_back(map.graph);
  service.SetGraphs(std::move(set));
  Seeker seeker;
  seeker.traversableTags = 1u;
  if (smoothing) seeker.smoothing = SimpleSmooth{};
  std::size_t points = 0, expanded = 0;
  seeker.SetPathCallback([&](Path& path) {
    points += path.VectorPath().size();
    expanded += static_cast<std::size_t>(path.SearchedNodes());
  });
  const GridGraph& graph = service.Graphs().grids.front();
  for (auto _ : state) {
    for (const auto& [start, goal] : map.queries) {
      seeker.StartPath(service, graph.Position(start), graph.Position(goal));
      service.Tick();
    }
  }
  benchmark::DoNotOptimize(points);
  const double queries = static_cast<double>(state.iterations()) * static_cast<double>(map.queries.size());
  state.counters["points/query"] = static_cast<double>(points) / queries;
  state.counters["expanded/query"] = static_cast<double>(expanded) / queries;
  Report(state, map);
}

void BM_JumpPoint(benchmark::State& state, int mapIndex) {
  ServiceQueries(state, mapIndex, SearchAlgorithm::JumpPoint, false);
}
void BM_JumpPoint_Smoothed(benchmark::State& state, int mapIndex) {
  ServiceQueries(state, mapIndex, SearchAlgorithm::JumpPoint, true);
}
void BM_ServiceAStar_Smoothed(benchmark::State& state, int mapIndex) {
  ServiceQueries(state, mapIndex, SearchAlgorithm::AStar, true);
}

// Many walkers at once under the service's frame budget (10 ms, as the
// framework's path manager sets it): state.range(1) seekers on the map, each
// asking for its next query as soon as its path arrives; one iteration is
// one frame's Tick. Counters: paths delivered per frame and the longest frame.
void BM_ServiceManySeekers(benchmark::State& state) {
  const Map& map = Maps(static_cast<int>(state.range(0)));
  PathService service({.algorithm = SearchAlgorithm::JumpPoint});
  GraphSet set;
  set.grids.push_back(map.graph);
  service.SetGraphs(std::move(set));
  const GridGraph& graph = service.Graphs().grids.front();
  std::vector<std::unique_ptr<Seeker>> seekers;
  std::size_t delivered = 0, next = 0;
  const auto ask = [&](Seeker& seeker) {
    const auto& [start, goal] = map.queries[next++ % map.queries.size()];
    seeker.StartPath(service, graph.Position(start), graph.Position(goal));
  };
  for (int i = 0; i < state.range(1); ++i) {
    Seeker& seeker = *seekers.emplace_back(std::make_unique<Seeker>());
    seeker.traversableTags = 1u;
    seeker.smoothing = SimpleSmooth{};
    seeker.SetPathCallback([&, s = &seeker](Path&) {
      ++delivered;
      ask(*s);
    });
    ask(seeker);
  }
  std::chrono::duration<double, std::milli> longest{};
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    service.Tick();
    longest = std::max<std::chrono::duration<double, std::milli>>(longest, std::chrono::steady_clock::now() - began);
  }
  state.counters["paths/frame"] = benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kAvgIterations);
  state.counters["longest_frame_ms"] = longest.count();
}
BENCHMARK(BM_ServiceManySeekers)->ArgNames({"map", "seekers"})->Args({0, 200})->Args({1, 200})->Args({3, 200})->Args({1, 2000})->Unit(benchmark::kMillisecond);

// What a static graph's precomputation costs: the time to build its jump
// tables and block tree for the map (the cells' open bytes given) and their memory.
void BM_PrecomputeStatic(benchmark::State& state, int mapIndex) {
  const GridGraph& graph = Maps(mapIndex).graph;
  const int stride = graph.Width() + 2, rows = graph.Depth() + 2;
  std::vector<std::uint8_t> open(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows), 0);
  for (int i = 0; i < graph.NodeCount(); ++i) {
    const Int2 c = graph.Cell(i);
    open[static_cast<std::size_t>(c.x + 1 + (c.y + 1) * stride)] = NodeFlags::Traversable(graph.Flags(i), 1u);
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    JumpTables tables(open.data(), stride, rows);
    BlockTree blocks(open.data(), stride, rows);
    bytes = tables.MemoryBytes() + blocks.MemoryBytes();
    benchmark::DoNotOptimize(tables.Distance(JumpTables::East, stride + 1));
    benchmark::DoNotOptimize(blocks.BlockCount());
  }
  state.counters["memory_MB"] = static_cast<double>(bytes) / 1e6;
}

#define MAP_BENCHMARKS(fn)                    \
  BENCHMARK_CAPTURE(fn, open, 0);             \
  BENCHMARK_CAPTURE(fn, rooms, 1);            \
  BENCHMARK_CAPTURE(fn, maze, 2);             \
  BENCHMARK_CAPTURE(fn, maze_corridor1, 3);   \
  BENCHMARK_CAPTURE(fn, open_1024, 4);        \
  BENCHMARK_CAPTURE(fn, rooms_1024, 5);       \
  BENCHMARK_CAPTURE(fn, maze_1024, 6);        \
  BENCHMARK_CAPTURE(fn, maze_corridor1_1024, 7)

MAP_BENCHMARKS(BM_Baseline_TextbookAStar);
MAP_BENCHMARKS(BM_JumpPoint);
MAP_BENCHMARKS(BM_JumpPoint_Smoothed);
MAP_BENCHMARKS(BM_ServiceAStar_Smoothed);
MAP_BENCHMARKS(BM_PrecomputeStatic);

}  // namespace
