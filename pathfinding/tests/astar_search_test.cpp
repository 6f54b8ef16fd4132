/*
 * Checks AStarSearch against costs and routes known in advance and against a reference Dijkstra
 * search on random grids. Paths from the mazes with known costs and from the random grids are
 * walked step by step and their cost is added up again, so the search's own total is compared with
 * an independent one. A search is set up with Begin, driven by Run or by repeated Step calls, and
 * read with ExtractPath, and one search object serves several searches in a row. The global
 * allocation operators are replaced so that the last test can count allocations.
 */
#include "pathfinding/astar_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "pathfinding/tests/grid_maze.h"
#include "pathfinding/tests/reference_dijkstra.h"

// Counts allocations so a test can show that a warmed-up search allocates nothing.
namespace {
// Atomic because the replaced operator new runs for allocations on any thread of the program.
std::atomic<long> allocations{0};
}  // namespace
// Replaces operator new for the whole test program, not just this file. The standard array form
// forwards here, so its allocations are counted too.
void* operator new(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would be taken for out of memory, so a zero size asks for one
  // byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Memory comes from malloc above, so both the plain and the sized form must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tessera::pathfinding {
namespace {

using testing::MakeMaze;
using testing::MoveAllowed;

// Checks that `nodes` is a legal walk from start to goal; returns its cost.
std::uint64_t CheckedCost(const GridGraph& g, const std::vector<int>& nodes, int start, int goal, TagMask mask) {
  EXPECT_FALSE(nodes.empty());
  // ASSERT macros cannot be used in a function that returns a value, so this return is what keeps
  // front() and back() off an empty list.
  if (nodes.empty()) return 0;
  EXPECT_EQ(nodes.front(), start);
  EXPECT_EQ(nodes.back(), goal);
  std::uint64_t cost = 0;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const Int2 a = g.Cell(nodes[i - 1]), b = g.Cell(nodes[i]);
    EXPECT_TRUE(MoveAllowed(g, a, b, mask)) << "illegal move at step " << i;
    // A step that changes both coordinates is a diagonal and costs 1414, a straight one 1000. A
    // path of one node costs 0.
    cost += (a.x != b.x && a.y != b.y) ? 1414 : 1000;
  }
  return cost;
}

TEST(AStarSearchTest, ShortestPathsThroughAKnownMaze) {
  const std::vector<std::string_view> rows = {
      "S#...",
      ".#.#.",
      "...#G",
  };
  struct Case {
    Connectivity neighbours;
    bool cutCorners;
    Heuristic heuristic;
    std::uint64_t cost;
  };
  // With four neighbours the only way is down, right, up, right and down, two cells each: 10
  // moves, 10000. With corner cutting the route is one straight step, four diagonals and one
  // straight step, 7656 in all. No heuristic here overestimates under its move rules, so the costs
  // must match exactly.
  const Case cases[] = {
      {Connectivity::Four, false, Heuristic::Manhattan, 10000},
      {Connectivity::Eight, false, Heuristic::Diagonal, 10000},  // every diagonal clips a wall corner
      {Connectivity::Eight, true, Heuristic::Diagonal, 2 * 1000 + 4 * 1414},
      {Connectivity::Eight, true, Heuristic::None, 2 * 1000 + 4 * 1414},
  };
  AStarSearch search;
  std::vector<int> nodes;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.neighbours) * 10 + c.cutCorners);
    const auto maze = MakeMaze(rows, {.neighbours = c.neighbours, .cutCorners = c.cutCorners});
    const int start = maze.graph.Index(maze.start), goal = maze.graph.Index(maze.goal);
    search.Begin(maze.graph, start, goal, ALL_TAGS, {c.heuristic, 1.0f});
    ASSERT_EQ(search.Run(), AStarSearch::Status::Found);
    EXPECT_EQ(search.PathCost(), c.cost);
    search.ExtractPath(nodes);
    EXPECT_EQ(CheckedCost(maze.graph, nodes, start, goal, ALL_TAGS), c.cost);
  }
}

TEST(AStarSearchTest, MatchesReferenceCostsOnRandomGrids) {
  // The fixed seed gives the same grids on every run, so a failing round can be repeated.
  std::mt19937 random(20240611);
  AStarSearch search;  // one object for all searches: its buffers are reused
  std::vector<int> nodes;
  int searched = 0, unreachable = 0;
  for (int round = 0; round < 150; ++round) {
    GridGraphSettings settings{.width = 14, .depth = 9};
    // The move rules repeat every three rounds (four neighbours, eight, eight with corner cutting)
    // and the mask below every two, so six rounds cover all combinations.
    settings.neighbours = round % 3 == 0 ? Connectivity::Four : Connectivity::Eight;
    settings.cutCorners = round % 3 == 2;
    GridGraph g(settings, 0);
    for (int i = 0; i < g.NodeCount(); ++i) {
      const unsigned roll = random() % 100;
      // Rolls 0 to 29 block the cell, 30 to 89 leave it open with tag 0, and 90 to 99 open it with
      // tag 1.
      g.SetFlags(i, NodeFlags::Make(roll >= 30, roll >= 90 ? 1u : 0u));
    }
    // Mask 1 allows tag 0 only; mask 3 allows tags 0 and 1, which opens about a tenth more of the
    // cells.
    const TagMask mask = round % 2 == 0 ? 1u : 3u;
    const int start = static_cast<int>(random() % static_cast<unsigned>(g.NodeCount()));
    const int goal = static_cast<int>(random() % static_cast<unsigned>(g.NodeCount()));
    // Rounds with a closed end are skipped, so a missing path below means two open cells that are
    // not connected.
    if (!NodeFlags::Traversable(g.Flags(start), mask) || !NodeFlags::Traversable(g.Flags(goal), mask)) continue;
    const auto reference = testing::ReferenceDijkstra(g, start, goal, mask);
    const std::optional<std::uint64_t> expected =
        reference ? std::optional<std::uint64_t>(reference->cost) : std::nullopt;
    for (const Heuristic h : {Heuristic::None, Heuristic::Diagonal, Heuristic::Euclidean, Heuristic::Manhattan}) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " heuristic " << static_cast<int>(h));
      search.Begin(g, start, goal, mask, {h, 1.0f});
      const AStarSearch::Status status = search.Run();
      ASSERT_EQ(status == AStarSearch::Status::Found, expected.has_value());
      // Without a path there is nothing to extract, but the other heuristics must still report the
      // failure.
      if (!expected) continue;
      search.ExtractPath(nodes);
      const std::uint64_t cost = CheckedCost(g, nodes, start, goal, mask);
      EXPECT_EQ(cost, search.PathCost());
      // Manhattan overestimates diagonal moves: valid, not always shortest.
      const bool admissible = h != Heuristic::Manhattan || settings.neighbours == Connectivity::Four;
      if (admissible) {
        EXPECT_EQ(cost, *expected);
      } else {
        // One diagonal step is estimated at 2000 by Manhattan but costs 1414, so a dearer path can
        // be settled on first.
        EXPECT_GE(cost, *expected);
      }
    }
    ++searched;
    unreachable += expected ? 0 : 1;
  }
  // Skipped rounds check nothing, so this makes sure enough of them were really searched.
  EXPECT_GT(searched, 50);
  EXPECT_GT(unreachable, 5);  // the random grids do exercise the failure path
}

TEST(AStarSearchTest, HeuristicEstimatesAndScale) {
  struct Case {
    Heuristic heuristic;
    float scale;
    std::uint64_t estimate;  // from (0, 0) to (3, 4)
  };
  // From (0, 0) to (3, 4), Diagonal gives 3 * 1414 + 1000 = 5242 and Euclidean 5 * 1000. A
  // negative or NaN scale must give 0.
  const Case cases[] = {
      {Heuristic::None, 1.0f, 0},         {Heuristic::Manhattan, 1.0f, 7000},
      {Heuristic::Diagonal, 1.0f, 5242},  {Heuristic::Euclidean, 1.0f, 5000},
      {Heuristic::Manhattan, 2.0f, 14000}, {Heuristic::Euclidean, 0.5f, 2500},
      {Heuristic::Manhattan, -1.0f, 0},   {Heuristic::Manhattan, NAN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.heuristic) << " x" << c.scale);
    EXPECT_EQ(AStarSearch::Estimate({0, 0}, {3, 4}, {c.heuristic, c.scale}), c.estimate);
    EXPECT_EQ(AStarSearch::Estimate({3, 4}, {0, 0}, {c.heuristic, c.scale}), c.estimate);
  }
}

TEST(AStarSearchTest, TagMaskDecidesTheRoute) {
  const auto maze = MakeMaze(
      {
          "S111G",
          ".###.",
          ".....",
      },
      {.neighbours = Connectivity::Four});
  const int start = maze.graph.Index(maze.start), goal = maze.graph.Index(maze.goal);
  AStarSearch search;
  std::vector<int> nodes;

  search.Begin(maze.graph, start, goal, 1u, {});
  ASSERT_EQ(search.Run(), AStarSearch::Status::Found);
  search.ExtractPath(nodes);
  EXPECT_EQ(nodes.size(), 9u);  // around the sky cells
  for (int n : nodes) EXPECT_EQ(NodeFlags::Tag(maze.graph.Flags(n)), 0u);

  search.Begin(maze.graph, start, goal, 3u, {});
  ASSERT_EQ(search.Run(), AStarSearch::Status::Found);
  search.ExtractPath(nodes);
  EXPECT_EQ(nodes.size(), 5u);  // straight over them

  search.Begin(maze.graph, start, goal, 2u, {});  // sky only: the ground goal is closed
  EXPECT_EQ(search.Run(), AStarSearch::Status::NoPath);
}

TEST(AStarSearchTest, EnclosedGoalFailsAfterExhaustingTheRegion) {
  const auto maze = MakeMaze({
      "S..#...",
      "...#.G.",
      "...#...",
  });
  AStarSearch search;
  search.Begin(maze.graph, maze.graph.Index(maze.start), maze.graph.Index(maze.goal), ALL_TAGS, {});
  EXPECT_EQ(search.Run(), AStarSearch::Status::NoPath);
  // The region left of the wall has 3 x 3 cells, and each is expanded exactly once before the
  // search gives up.
  EXPECT_EQ(search.Expanded(), 9);
  // Filled beforehand to show that ExtractPath clears old contents when there is no path.
  std::vector<int> nodes{1, 2};
  search.ExtractPath(nodes);
  EXPECT_TRUE(nodes.empty());
}

TEST(AStarSearchTest, SlicedSearchEqualsOneRunAndAllocatesNothingOnceWarm) {
  GridGraph g({.width = 64, .depth = 64}, NodeFlags::WALKABLE_BIT);
  for (int y = 0; y < 60; ++y) g.SetFlags(g.Index({32, y}), 0);  // a wall with a gap at the top
  const int start = g.Index({2, 2}), goal = g.Index({60, 3});
  AStarSearch search;
  std::vector<int> whole, sliced;
  whole.reserve(256);
  // Reserved up front, since growth of this list during the counted part would show up as an
  // allocation of the search.
  sliced.reserve(256);

  search.Begin(g, start, goal, ALL_TAGS, {Heuristic::Diagonal, 1.0f});
  ASSERT_EQ(search.Run(), AStarSearch::Status::Found);
  search.ExtractPath(whole);
  const int expanded = search.Expanded();

  // Read before Begin, so setting up the second search is counted as well. The first search has
  // already grown the buffers to the size needed.
  const long before = allocations.load();
  search.Begin(g, start, goal, ALL_TAGS, {Heuristic::Diagonal, 1.0f});
  int slices = 0;
  while (search.Step(7) == AStarSearch::Status::Running) ++slices;
  search.ExtractPath(sliced);
  EXPECT_EQ(allocations.load(), before);

  EXPECT_EQ(search.CurrentStatus(), AStarSearch::Status::Found);
  EXPECT_EQ(sliced, whole);
  EXPECT_EQ(search.Expanded(), expanded);
  // The Step that finishes is not counted. With 14 expansions the second Step finds the goal,
  // giving 13 / 7 = 1 slice; with 15 it takes a third, giving 14 / 7 = 2.
  EXPECT_EQ(slices, (expanded - 1) / 7);
}

}  // namespace
}  // namespace tessera::pathfinding
