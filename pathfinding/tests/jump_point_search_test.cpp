#include "pathfinding/jump_point_search.h"

#include <gtest/gtest.h>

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
