#include "pathfinding/jump_point_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "pathfinding/graph_serializer.h"
#include "pathfinding/path_service.h"
#include "pathfinding/tests/grid_maze.h"
#include "pathfinding/tests/reference_dijkstra.h"

namespace tessera::pathfinding {
namespace {

using testing::MakeMaze;

// Random grids of several densities, tag masks and start cells (open or
// not): every path found is a legal walk from start to goal costing exactly
// the reference's shortest cost, and failures match the reference's.
TEST(JumpPointSearchTest, ShortestCostsOnRandomGrids) {
  std::mt19937 random(977);
  JumpPointSearch search;
  std::vector<int> nodes;
  int found = 0, unreachable = 0;
  for (int round = 0; round < 300; ++round) {
    const int width = 3 + static_cast<int>(random() % 140), depth = 3 + static_cast<int>(random() % 70);
    GridGraph g({.width = width, .depth = depth}, 0);
    const unsigned blocked = 5 + random() % 40;
    for (int i = 0; i < g.NodeCount(); ++i) {
      const unsigned roll = random() % 100;
      g.SetFlags(i, NodeFlags::Make(roll >= blocked, roll >= 92 ? 1u : 0u));
    }
    const TagMask mask = round % 2 == 0 ? 1u : 3u;
    const int start = static_cast<int>(random() % static_cast<unsigned>(g.NodeCount()));
    const int goal = static_cast<int>(random() % static_cast<unsigned>(g.NodeCount()));
    if (!NodeFlags::Traversable(g.Flags(goal), mask)) continue;
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const auto reference = testing::ReferenceDijkstra(g, start, goal, mask);
    search.Begin(g, start, goal, mask);
    const JumpPointSearch::Status status = search.Run();
    ASSERT_EQ(status == JumpPointSearch::Status::Found, reference.has_value());
    if (!reference) {
      ++unreachable;
      continue;
    }
    ++found;
    search.ExtractPath(nodes);
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(nodes.front(), start);
    EXPECT_EQ(nodes.back(), goal);
    EXPECT_EQ(testing::WalkCost(g, nodes, mask), reference->cost);
    EXPECT_EQ(search.PathCost(), reference->cost);
  }
  EXPECT_GT(found, 150);
  EXPECT_GT(unreachable, 20);
}

TEST(JumpPointSearchTest, OnlyGridsWithoutCornerCuttingAreSupported) {
  EXPECT_TRUE(JumpPointSearch::Supports(GridGraph({.neighbours = Connectivity::Eight})));
  EXPECT_FALSE(JumpPointSearch::Supports(GridGraph({.neighbours = Connectivity::Four})));
  EXPECT_FALSE(JumpPointSearch::Supports(GridGraph({.neighbours = Connectivity::Eight, .cutCorners = true})));
}

// An open field costs a handful of expansions where A* queues the field.
TEST(JumpPointSearchTest, ExpandsFewNodesInOpenSpaceAndSlicesLikeOneRun) {
  GridGraph g({.width = 200, .depth = 120});
  for (int y = 10; y < 120; ++y) g.SetFlags(g.Index({100, y}), 0);  // a wall open at the bottom
  const int start = g.Index({5, 100}), goal = g.Index({190, 110});
  JumpPointSearch search;
  search.Begin(g, start, goal, ALL_TAGS);
  ASSERT_EQ(search.Run(), JumpPointSearch::Status::Found);
  const std::uint64_t cost = search.PathCost();
  EXPECT_EQ(cost, testing::ReferenceDijkstra(g, start, goal, ALL_TAGS)->cost);
  EXPECT_LT(search.Expanded(), 40);
  std::vector<int> whole, sliced;
  search.ExtractPath(whole);

  search.Begin(g, start, goal, ALL_TAGS);
  int slices = 0;
  while (search.Step(1) == JumpPointSearch::Status::Running) ++slices;
  EXPECT_GT(slices, 2);
  search.ExtractPath(sliced);
  EXPECT_EQ(sliced, whole);
}

// The cached open cells follow the tag mask and the graph's changes.
TEST(JumpPointSearchTest, CacheFollowsMaskAndInvalidation) {
  auto maze = MakeMaze({
      "S111G",
      ".###.",
      ".....",
  });
  const int start = maze.graph.Index(maze.start), goal = maze.graph.Index(maze.goal);
  JumpPointSearch search;
  std::vector<int> nodes;
  for (int pass = 0; pass < 2; ++pass) {  // the second pass reads the cache
    search.Begin(maze.graph, start, goal, 1u);
    ASSERT_EQ(search.Run(), JumpPointSearch::Status::Found);
    search.ExtractPath(nodes);
    EXPECT_EQ(nodes.size(), 9u);  // down, along the bottom, up
    search.Begin(maze.graph, start, goal, 3u);
    ASSERT_EQ(search.Run(), JumpPointSearch::Status::Found);
    search.ExtractPath(nodes);
    EXPECT_EQ(nodes.size(), 5u);  // over the sky cells
  }
  for (int x = 0; x < 5; ++x) maze.graph.SetFlags(maze.graph.Index({x, 0}), 0);
  search.Begin(maze.graph, start, goal, 1u);
  EXPECT_EQ(search.Run(), JumpPointSearch::Status::NoPath);
}

// Precomputed jumps stop where scans stop: on random grids, mazes of one-
// and three-cell corridors and open ground, searches with tables expand the
// same jump points and return the same paths as searches that scan, at the
// reference's shortest cost. Goals sit anywhere, on the start's row,
// column or diagonal included. Skipping the pieces off the way keeps the
// cost and expands no more.
TEST(JumpPointSearchTest, JumpTablesFindWhatScansFind) {
  std::mt19937 random(4242);
  JumpPointSearch scanning, looking, pruning;
  scanning.SetPrecompute(JumpPointSearch::Precompute::Never);
  looking.SetPrecompute(JumpPointSearch::Precompute::Always);
  looking.SetBlockPruning(false);
  pruning.SetPrecompute(JumpPointSearch::Precompute::Always);
  std::vector<int> scanned, looked, pruned;
  int found = 0;
  for (int round = 0; round < 160; ++round) {
    const int width = 3 + static_cast<int>(random() % 90), depth = 3 + static_cast<int>(random() % 90);
    GridGraph g({.width = width, .depth = depth}, 0);
    const int kind = round % 4;  // random, 1-cell maze, 3-cell maze, open ground with single trees
    const int corridor = kind == 1 ? 1 : 3;
    for (int i = 0; i < g.NodeCount(); ++i) {
      const Int2 c = g.Cell(i);
      bool open = true;
      if (kind == 0) open = random() % 100 >= 30;
      if (kind == 1 || kind == 2) open = (c.x / corridor) % 2 == 0 || (c.y / corridor) % 2 == 0 || random() % 4 == 0;
      if (kind == 3) open = random() % 100 >= 8;
      g.SetFlags(i, NodeFlags::Make(open));
    }
    const int start = static_cast<int>(random() % static_cast<unsigned>(g.NodeCount()));
    int goal = static_cast<int>(random() % static_cast<unsigned>(g.NodeCount()));
    const Int2 s = g.Cell(start);
    const int line = static_cast<int>(random() % 4);  // sometimes on the start's row, column or diagonal
    const int reach = std::min(width - 1 - s.x, depth - 1 - s.y);
    if (line == 1) goal = g.Index({static_cast<int>(random() % static_cast<unsigned>(width)), s.y});
    if (line == 2) goal = g.Index({s.x, static_cast<int>(random() % static_cast<unsigned>(depth))});
    if (line == 3 && reach > 0) goal = g.Index({s.x + reach, s.y + reach});
    SCOPED_TRACE(::testing::Message() << "round " << round);
    scanning.Begin(g, start, goal, 1u);
    looking.Begin(g, start, goal, 1u);
    pruning.Begin(g, start, goal, 1u);
    ASSERT_TRUE(looking.UsesJumpTables());
    ASSERT_FALSE(scanning.UsesJumpTables());
    ASSERT_FALSE(looking.UsesBlockPruning());
    ASSERT_EQ(pruning.UsesBlockPruning(), NodeFlags::Walkable(g.Flags(start)) && NodeFlags::Walkable(g.Flags(goal)));
    const auto status = scanning.Run();
    ASSERT_EQ(looking.Run(), status);
    ASSERT_EQ(pruning.Run(), status);
    EXPECT_EQ(looking.Expanded(), scanning.Expanded());
    EXPECT_LE(pruning.Expanded(), scanning.Expanded());
    const auto reference = testing::ReferenceDijkstra(g, start, goal, 1u);
    ASSERT_EQ(status == JumpPointSearch::Status::Found, reference.has_value());
    if (!reference) continue;
    ++found;
    EXPECT_EQ(looking.PathCost(), reference->cost);
    EXPECT_EQ(pruning.PathCost(), reference->cost);
    scanning.ExtractPath(scanned);
    looking.ExtractPath(looked);
    pruning.ExtractPath(pruned);
    EXPECT_EQ(looked, scanned);
    EXPECT_EQ(testing::WalkCost(g, pruned, 1u), reference->cost);
  }
  EXPECT_GT(found, 60);
}

// A graph searched again gets its tables; once it changes, searches scan
// until the changed graph has been searched twice.
TEST(JumpPointSearchTest, TablesForGraphsThatStay) {
  GridGraph g({.width = 40, .depth = 30});
  for (int y = 5; y < 25; ++y) g.SetFlags(g.Index({20, y}), 0);
  const int start = g.Index({2, 15}), goal = g.Index({37, 15});
  JumpPointSearch search;
  std::vector<bool> used;
  for (int round = 0; round < 5; ++round) {
    if (round == 3) g.SetFlags(g.Index({20, 4}), 0);
    search.Begin(g, start, goal, ALL_TAGS);
    used.push_back(search.UsesJumpTables());
    EXPECT_EQ(search.Run(), JumpPointSearch::Status::Found);
  }
  EXPECT_EQ(used, (std::vector<bool>{false, true, true, false, true}));
}

// The service with jump point search delivers shortest paths, and falls
// back to A* on grids the jumps do not handle.
TEST(JumpPointSearchTest, ServiceUsesItWhereTheGridAllows) {
  for (const bool cutCorners : {false, true}) {
    SCOPED_TRACE(cutCorners);
    PathService service({.algorithm = SearchAlgorithm::JumpPoint});
    GraphSet set;
    set.grids.push_back(testing::MakeMapMaze(
                            {
                                "..........",
                                ".########.",
                                "........#.",
                                "S.......#G",
                            },
                            {.cutCorners = cutCorners})
                            .graph);
    const GridGraph reference = set.grids.front();
    service.SetGraphs(std::move(set));
    std::vector<int> nodes;
    std::uint64_t cost = 0;
    service.Submit({.start = {0.5f, 0.5f, 0}, .end = {9.5f, 0.5f, 0}, .callback = [&](Path& path) {
                      nodes = path.NodePath();
                      cost = *testing::WalkCost(service.Graphs().grids[0], nodes, ALL_TAGS);
                    }});
    service.Tick();
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(cost, testing::ReferenceDijkstra(reference, nodes.front(), nodes.back(), ALL_TAGS)->cost);
  }
}

}  // namespace
}  // namespace tessera::pathfinding
