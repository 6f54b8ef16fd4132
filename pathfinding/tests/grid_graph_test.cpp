#include "pathfinding/grid_graph.h"

#include <gtest/gtest.h>

#include "pathfinding/tests/grid_maze.h"

namespace tessera::pathfinding {
namespace {

using testing::MakeMaze;

TEST(NodeFlagsTest, FieldsSitAtTheirDocumentedBits) {
  struct Case {
    std::uint32_t word;
    bool walkable;
    std::uint32_t area;
    std::uint32_t tag;
    bool transparent;
    std::uint32_t graphIndex;
  };
  const Case cases[] = {
      {0x00000001u, true, 0, 0, false, 0},
      {0x0003FFFEu, false, 0x1FFFF, 0, false, 0},
      {0x00040000u, false, 0, 0, false, 0},  // bit 18: reserved, belongs to no field
      {0x00080001u, true, 0, 1, false, 0},
      {0x00780000u, false, 0, 15, false, 0},
      {0x00800000u, false, 0, 0, true, 0},
      {0xFF000000u, false, 0, 0, false, 255},
      {0x03980003u, true, 1, 3, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(NodeFlags::Walkable(c.word), c.walkable);
    EXPECT_EQ(NodeFlags::Area(c.word), c.area);
    EXPECT_EQ(NodeFlags::Tag(c.word), c.tag);
    EXPECT_EQ(NodeFlags::Transparent(c.word), c.transparent);
    EXPECT_EQ(NodeFlags::GraphIndex(c.word), c.graphIndex);
    if ((c.word & 0x00040000u) == 0) {
      EXPECT_EQ(NodeFlags::Make(c.walkable, c.tag, c.transparent, c.area, c.graphIndex), c.word);
    }
  }
}

TEST(NodeFlagsTest, TraversableNeedsWalkableAndAnAllowedTag) {
  const std::uint32_t sky = NodeFlags::Make(true, 1);
  EXPECT_FALSE(NodeFlags::Traversable(sky, 1u));  // walking: ground only
  EXPECT_TRUE(NodeFlags::Traversable(sky, 3u));   // flying
  EXPECT_TRUE(NodeFlags::Traversable(sky, static_cast<TagMask>(-1)));
  EXPECT_FALSE(NodeFlags::Traversable(sky, static_cast<TagMask>(-3)));
  EXPECT_FALSE(NodeFlags::Traversable(NodeFlags::Make(false, 0), ALL_TAGS));
}

TEST(GridGraphTest, WorldAndCellConversionsOnBothPlanes) {
  // A 2D map grid whose lower-left corner is the world origin.
  const GridGraph map2d({.width = 10, .depth = 5, .nodeSize = 0.5f, .center = {2.5f, 1.25f, 0.0f}});
  EXPECT_EQ(map2d.WorldToCell({0.0f, 0.0f, 7.0f}), (Int2{0, 0}));
  EXPECT_EQ(map2d.WorldToCell({4.99f, 2.49f, 0.0f}), (Int2{9, 4}));
  EXPECT_EQ(map2d.WorldToCell({-0.1f, 0.2f, 0.0f}), (Int2{-1, 0}));  // floor, outside
  EXPECT_EQ(map2d.CellCenter({3, 2}), (Vec3{1.75f, 1.25f, 0.0f}));

  // A 3D map grid on x-z, centred away from the origin, with node heights.
  GridGraph map3d({.width = 4, .depth = 6, .nodeSize = 2.0f, .center = {10.0f, 1.0f, -4.0f},
                   .plane = GridPlane::XZ});
  EXPECT_EQ(map3d.CellCenter({0, 0}), (Vec3{7.0f, 1.0f, -9.0f}));
  EXPECT_EQ(map3d.WorldToCell({13.9f, 50.0f, 1.9f}), (Int2{3, 5}));
  EXPECT_EQ(map3d.Position(5), map3d.CellCenter({1, 1}));
  map3d.SetPosition(5, {5.0f, 3.5f, -7.0f});
  EXPECT_EQ(map3d.Position(5), (Vec3{5.0f, 3.5f, -7.0f}));
  EXPECT_EQ(map3d.Position(6), map3d.CellCenter({2, 1}));
  for (int i = 0; i < map3d.NodeCount(); ++i) {
    EXPECT_EQ(map3d.WorldToCell(map3d.CellCenter(map3d.Cell(i))), map3d.Cell(i));
  }
}

TEST(GridGraphTest, NearestTraversableNode) {
  const auto maze = MakeMaze({
      "#####",
      "#1#.#",
      "#####",
  });
  const GridGraph& g = maze.graph;
  // From a blocked cell the nearest ground node is found, not the closer sky node.
  EXPECT_EQ(g.GetNearest(g.CellCenter({2, 1}) + Vec3{0.4f, 0, 0}, 1u), g.Index({3, 1}));
  EXPECT_EQ(g.GetNearest(g.CellCenter({1, 1}), 1u), g.Index({3, 1}));
  EXPECT_EQ(g.GetNearest(g.CellCenter({1, 1}), 3u), g.Index({1, 1}));
  // From far outside the grid.
  EXPECT_EQ(g.GetNearest({100.0f, 1.5f, 0.0f}, ALL_TAGS), g.Index({3, 1}));
  EXPECT_EQ(g.GetNearest({-100.0f, 1.5f, 0.0f}, ALL_TAGS), g.Index({1, 1}));
  // Limited distance, and no allowed node at all.
  EXPECT_EQ(g.GetNearest(g.CellCenter({0, 0}), 1u, 2.0f), std::nullopt);
  EXPECT_EQ(g.GetNearest(g.CellCenter({0, 0}), 1u, 3.2f), g.Index({3, 1}));
  EXPECT_EQ(g.GetNearest(g.CellCenter({0, 0}), 1u << 5), std::nullopt);
}

TEST(GridGraphTest, NearestPicksTheClosestAcrossRings) {
  // The node two rings out straight ahead is closer than the ring-1 diagonal.
  const auto maze = MakeMaze({
      ".####",
      "###..",
      "#####",
  });
  const GridGraph& g = maze.graph;
  const Vec3 point = g.CellCenter({1, 1}) + Vec3{0.45f, 0.0f, 0.0f};
  EXPECT_EQ(g.GetNearest(point, ALL_TAGS), g.Index({3, 1}));
  const Vec3 left = g.CellCenter({1, 1}) + Vec3{-0.45f, 0.45f, 0.0f};
  EXPECT_EQ(g.GetNearest(left, ALL_TAGS), g.Index({0, 2}));
}

TEST(GridGraphTest, LineClearAcrossCells) {
  const auto maze = MakeMaze(
      {
          ".....",
          "..#..",
          ".#...",
          "..1..",
      },
      {.center = {2.5f, 2.0f, 0.0f}});
  const GridGraph& g = maze.graph;
  struct Case {
    Int2 from;
    Int2 to;
    TagMask mask;
    bool clear;
  };
  const Case cases[] = {
      {{0, 3}, {4, 3}, 1u, true},    // top row
      {{0, 2}, {4, 2}, 1u, false},   // through the wall at (2, 2)
      {{0, 0}, {4, 0}, 1u, false},   // across the sky cell
      {{0, 0}, {4, 0}, 3u, true},    // flying
      {{0, 2}, {1, 3}, 1u, true},    // diagonal between two open cells
      {{0, 0}, {1, 1}, 3u, false},   // the target itself is blocked
      {{1, 2}, {2, 1}, 1u, false},   // squeezes between (1, 1) and (2, 2)
      {{3, 0}, {3, 3}, 1u, true},
      {{2, 3}, {2, 3}, 1u, true},    // same cell
      {{0, 0}, {-1, 0}, ALL_TAGS, false},  // leaves the grid
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y);
    EXPECT_EQ(g.IsLineClear(c.from, c.to, c.mask), c.clear);
    EXPECT_EQ(g.IsLineClear(c.to, c.from, c.mask), c.clear);
  }
  // World points: a shallow line that grazes the blocked cell's edge region.
  EXPECT_FALSE(g.IsLineClear(Vec3{0.5f, 2.5f, 0}, Vec3{4.5f, 2.9f, 0}, 1u));
  EXPECT_TRUE(g.IsLineClear(Vec3{0.5f, 3.1f, 0}, Vec3{4.5f, 3.9f, 0}, 1u));
  EXPECT_FALSE(g.IsLineClear(Vec3{0.5f, 3.5f, 0}, Vec3{NAN, 3.5f, 0}, 1u));
}

TEST(GridGraphTest, RejectsBadSettings) {
  EXPECT_THROW(GridGraph({.width = 0, .depth = 3}), std::invalid_argument);
  EXPECT_THROW(GridGraph({.width = 1 << 13, .depth = 1 << 12}), std::invalid_argument);
  EXPECT_THROW(GridGraph({.width = 2, .depth = 2, .nodeSize = -1.0f}), std::invalid_argument);
  EXPECT_THROW(GridGraph({.width = 2, .depth = 2, .center = {NAN, 0, 0}}), std::invalid_argument);
}

}  // namespace
}  // namespace tessera::pathfinding
