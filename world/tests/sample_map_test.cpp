// The sample game's map, built from its pictures in samples/maps as the
// README says, has the ground its notes promise.

#include <gtest/gtest.h>

#include "pathfinding/graph_serializer.h"
#include "pathfinding/path_service.h"
#include "pathfinding/seeker.h"
#include "world/authoring/map_builder.h"
#include "world/map_asset_paths.h"
#include "world/tests/world_fixture.h"

namespace tessera::authoring {
namespace {

using pathfinding::Vec3;

// Builds the map from the pictures in the source tree, with output going to the scratch folder,
// then sends a walker from the west bank to the east bank.
TEST(SampleMapTest, HeroCrossesTheBridgeAroundTheHouses) {
  testing::Scratch scratch("sample");
  const std::string folder = std::string(TESSERA_SOURCE_DIR) + "/samples/maps/1001/";
  MapBuildOptions options{.mapId = 1001,
                          .picture = folder + "map.png",
                          .walkable = folder + "walkable.png",
                          .transparent = folder + "transparent.png",
                          .sky = folder + "sky.png",
                          .cellPixels = 32,
                          .transfers = folder + "transfers.json",
                          .outputFolder = scratch / "assets"};
  const auto built = BuildMap(options);
  ASSERT_TRUE(built) << built.ErrorMessage();
  EXPECT_EQ(built.Value().xTile, 4);
  EXPECT_EQ(built.Value().yTile, 3);

  auto graphs = pathfinding::GraphSerializer::Load(
      std::span<const uint8_t>(ReadFileBytes(scratch / ("assets/" + map_paths::Map2DNavigation(1001)))));
  ASSERT_TRUE(graphs) << graphs.ErrorMessage();
  pathfinding::PathService service;
  // The graphs move into the service here, so the grid is read back through it from now on.
  service.SetGraphs(std::move(graphs).Value());
  const pathfinding::GridGraph& grid = *service.Graphs().FirstGrid();
  // Turns a position into a node index; cells are 32 pixels or 0.32 units wide. (8.5, 6.0) gives
  // 26.56 and 18.75, cut to cell (26, 18).
  const auto cell = [&](float x, float y) { return grid.Index({int(x / 0.32f), int(y / 0.32f)}); };
  EXPECT_TRUE(pathfinding::NodeFlags::Transparent(grid.Flags(cell(2.24f, 3.20f))));  // under a tree
  EXPECT_EQ(pathfinding::NodeFlags::Tag(grid.Flags(cell(8.5f, 6.0f))), 1u);          // the chasm
  EXPECT_FALSE(grid.IsTraversable(grid.Cell(cell(5.2f, 1.0f)), 1u));                 // the river

  pathfinding::Seeker seeker;
  // Only bit 0 is set, so the seeker may use tag 0, plain ground, but not the chasm's tag 1.
  seeker.traversableTags = 1u;
  std::vector<Vec3> points;
  // Set before StartPath because the result arrives only through this callback, which must have
  // run by the end of the single Tick below.
  seeker.SetPathCallback([&](pathfinding::Path& path) { points = path.VectorPath(); });
  seeker.StartPath(service, {1.5f, 4.0f, 0}, {9.5f, 2.0f, 0});
  service.Tick();
  ASSERT_FALSE(points.empty());
  bool crossedOnBridge = false;
  for (const Vec3& p : points) {
    EXPECT_TRUE(grid.IsTraversable(grid.Cell(cell(p.x, p.y)), 1u)) << p.x << "," << p.y;
    // The river strip is x 4.8 to 5.6, between start and goal. The bridge spans y 3.52 to 4.48,
    // three cells high (rows 11 to 13), and one path point on it is enough.
    if (p.x > 4.8f && p.x < 5.6f) crossedOnBridge = crossedOnBridge || (p.y > 3.52f && p.y < 4.48f);
  }
  EXPECT_TRUE(crossedOnBridge);
}

}  // namespace
}  // namespace tessera::authoring
