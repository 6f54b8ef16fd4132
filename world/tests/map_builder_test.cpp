/*
 * Runs the two map authoring tools on small pictures drawn here and reads back what they wrote.
 * The tests that succeed put pictures, masks and JSON into a scratch folder, call BuildMap or
 * BuildMap3D, check the report, then load the navigation and configuration files through their own
 * parsers and compare them with values worked out from the masks. The failing cases spoil one
 * option at a time and expect no output folder. Cells and pixels count y from the bottom while
 * text masks are written top row first, so cell (x, y) stands in text row height - 1 - y.
 */
#include "world/authoring/map_builder.h"

#include <gtest/gtest.h>

#include "pathfinding/graph_serializer.h"
#include "world/authoring/map3d_builder.h"
#include "world/map_asset_paths.h"
#include "world/tests/world_fixture.h"

namespace tessera::authoring {
namespace {

using pathfinding::GraphSerializer;
using pathfinding::GraphSet;
namespace NodeFlags = pathfinding::NodeFlags;
using testing::PictureOf;
using testing::Scratch;

// Uses EXPECT because gtest's ASSERT macros return without a value and would not compile in a
// function that returns a GraphSet. A file that fails to load marks the test as failed and gives a
// default GraphSet.
GraphSet LoadNav(const std::string& path) {
  // The bytes are a temporary that lives until the end of this statement, so the span stays valid
  // for the whole of Load.
  auto loaded = GraphSerializer::Load(std::span<const uint8_t>(ReadFileBytes(path)));
  EXPECT_TRUE(loaded) << loaded.ErrorMessage();
  return loaded ? std::move(loaded).Value() : GraphSet{};
}

// A 600 x 300 picture whose every pixel tells where it is.
engine::DecodedImage Landscape() {
  engine::DecodedImage image{600, 300, std::vector<uint8_t>(600 * 300 * 4)};
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 600; ++x) {
      uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * 600 + x) * 4;
      p[0] = static_cast<uint8_t>(x % 256);
      p[1] = static_cast<uint8_t>(y % 256);
      // Red and green repeat every 256 pixels, which is also the tile size, so they alone look
      // alike in every tile. Blue adds the tile's column and row; its highest value, 2 * 40 + 80 =
      // 160, occurs in tile (2, 1) only.
      p[2] = static_cast<uint8_t>(x / 256 * 40 + y / 256 * 80);
      p[3] = 255;
    }
  }
  return image;
}

TEST(MapBuilderTest, CutsTilesAndWritesNavigationAndConfiguration) {
  Scratch scratch("build");
  // 12 x 6 cells of 50 pixels; the first text row is the top row.
  const std::vector<std::string_view> walkable = {
      "............", "....####....", "....####....", "............", "##..........", "##..........",
  };
  // In all three masks a light cell has the property: here columns 2 and 3 of y = 2 and 3 are
  // transparent.
  const std::vector<std::string_view> transparent = {
      "############", "############", "##..########", "##..########", "############", "############",
  };
  // The two light cells, (5, 4) and (6, 4), lie inside the wall of the walkable mask, so the test
  // shows what sky does to a cell that is blocked.
  const std::vector<std::string_view> sky = {
      "############", "#####..#####", "############", "############", "############", "############",
  };
  MapBuildOptions options;
  options.mapId = 7;
  options.picture = WritePicture(scratch, "map.png", Landscape());
  options.walkable = WritePicture(scratch, "walk.png", PictureOf(walkable, 50));
  options.transparent = WritePicture(scratch, "alpha.png", PictureOf(transparent, 50));
  options.sky = WritePicture(scratch, "sky.png", PictureOf(sky, 50));
  options.cellPixels = 50;
  options.transfers = scratch / "transfers.json";
  testing::WriteText(options.transfers, R"([{"idx": 2, "pos": {"x": 5.5, "y": 1}, "size": {"x": 1, "y": 0.5}}])");
  options.effects = scratch / "effects.json";
  testing::WriteText(options.effects, R"({"fgEffectList": [{"name": "Effect/smoke.prefab", "width": 2, "height": 1}]})");
  options.outputFolder = scratch / "assets";
  std::vector<std::pair<size_t, size_t>> progress;
  options.progress = [&](size_t done, size_t total) { progress.emplace_back(done, total); };

  const auto built = BuildMap(options);
  ASSERT_TRUE(built) << built.ErrorMessage();
  const MapBuildReport& report = built.Value();
  // 600 / 256 and 300 / 256 round up to 3 and 2, so the last column and row of tiles are only
  // partly covered by the picture.
  EXPECT_EQ(report.xTile, 3);
  EXPECT_EQ(report.yTile, 2);
  EXPECT_EQ(report.xGrid, 12);
  EXPECT_EQ(report.yGrid, 6);
  EXPECT_EQ(report.skyCells, 2u);
  EXPECT_EQ(report.transparentCells, 4u);
  // Comes to 60, the light cells of the walkable mask. The two sky cells get the walkable flag as
  // well, yet they are not part of this count.
  EXPECT_EQ(report.walkableCells, 72u - 8u - 4u - 2u + 2u);  // the sky cells were walls
  // One navigation file and one configuration, plus 3 x 2 tiles; progress counts the same eight
  // steps.
  EXPECT_EQ(report.written.size(), 2u + 6u);
  EXPECT_EQ(progress.back(), (std::pair<size_t, size_t>{8, 8}));

  const GraphSet nav = LoadNav(scratch / ("assets/" + map_paths::Map2DNavigation(7)));
  ASSERT_EQ(nav.grids.size(), 1u);
  const pathfinding::GridGraph& grid = nav.grids.front();
  EXPECT_EQ(grid.Width(), 12);
  EXPECT_EQ(grid.Depth(), 6);
  // 100 pixels make one unit, so a 50 pixel cell is 0.5 wide and the grid's middle is at (12 * 0.5
  // / 2, 6 * 0.5 / 2) = (3, 1.5).
  EXPECT_FLOAT_EQ(grid.NodeSize(), 0.5f);
  EXPECT_EQ(grid.Center(), (pathfinding::Vec3{3.0f, 1.5f, 0.0f}));
  EXPECT_FALSE(grid.Settings().cutCorners);
  const auto flags = [&](int x, int y) { return grid.Flags(grid.Index({x, y})); };
  // Cell (0, 0) is the first character of the last text row, a '#'. A mask read upside down would
  // find the '.' of the top row here and fail.
  EXPECT_EQ(flags(0, 0), NodeFlags::Make(false));
  EXPECT_EQ(flags(2, 0), NodeFlags::Make(true));
  EXPECT_EQ(flags(4, 4), NodeFlags::Make(false));
  EXPECT_EQ(flags(5, 4), NodeFlags::Make(true, 1));   // sky over a wall: flying only
  // Text row 2 of the transparent mask is y = 5 - 2 = 3. The cell stays on tag 0, so being
  // transparent does not change who may walk there.
  EXPECT_EQ(flags(2, 3), NodeFlags::Make(true, 0, true));

  const auto config = GridMapConfig::Parse(testing::ReadText(scratch / ("assets/" + map_paths::Map2DConfig(7))));
  ASSERT_TRUE(config) << config.ErrorMessage();
  EXPECT_EQ(config.Value().id, "7");
  EXPECT_EQ(config.Value().xTile, 3);
  EXPECT_EQ(config.Value().yTile, 2);
  ASSERT_EQ(config.Value().transferList.size(), 1u);
  EXPECT_EQ(config.Value().transferList[0].idx, 2);
  ASSERT_EQ(config.Value().fgEffectList.size(), 1u);
  EXPECT_EQ(config.Value().fgEffectList[0].name, "Effect/smoke.prefab");

  // Tile (2, 1) holds picture pixels from (512, 256); past the picture it is transparent.
  const auto tile = engine::DecodeImage(ReadFileBytes(scratch / ("assets/" + map_paths::Map2DTile(7, 2, 1))));
  ASSERT_TRUE(tile.ok()) << tile.error;
  ASSERT_EQ(tile.image.width, 256);
  const auto pixel = [&](int x, int y) {
    const uint8_t* p = tile.image.pixels.data() + (static_cast<size_t>(y) * 256 + x) * 4;
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  // Tile pixel (10, 5) is picture pixel (512 + 10, 256 + 5) = (522, 261).
  EXPECT_EQ(pixel(10, 5), (std::vector<int>{522 % 256, 261 % 256, 2 * 40 + 80, 255}));
  // The last pixel of the picture, (599, 299), is at (87, 43) in this tile; one step further right
  // or up must already be empty.
  EXPECT_EQ(pixel(87, 43), (std::vector<int>{599 % 256, 299 % 256, 2 * 40 + 80, 255}));
  EXPECT_EQ(pixel(88, 5), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(pixel(10, 44), (std::vector<int>{0, 0, 0, 0}));
}

// The picture's dark and light squares must not matter, since only a mask can block a cell. What
// does limit the ground is the picture's edge.
TEST(MapBuilderTest, WithoutAWalkableMaskEveryCellOfThePictureIsWalkable) {
  Scratch scratch("open");
  MapBuildOptions options;
  options.mapId = 3;
  options.picture = WritePicture(scratch, "map.png", PictureOf({"#.", ".#"}, 40));  // 80 x 80
  options.outputFolder = scratch / "assets";
  const auto built = BuildMap(options);  // cells of 32: 3 x 3, the last ones past the picture
  ASSERT_TRUE(built) << built.ErrorMessage();
  const GraphSet nav = LoadNav(scratch / ("assets/" + map_paths::Map2DNavigation(3)));
  const pathfinding::GridGraph& grid = nav.grids.front();
  ASSERT_EQ(grid.Width(), 3);
  EXPECT_FLOAT_EQ(grid.NodeSize(), 0.32f);
  // Cell centres are at pixels 16, 48 and 80, and the picture covers pixels 0 to 79. Two centres
  // along each axis lie inside, which gives 2 x 2 walkable cells out of nine.
  EXPECT_EQ(built.Value().walkableCells, 4u);
  EXPECT_TRUE(NodeFlags::Walkable(grid.Flags(grid.Index({1, 1}))));
  EXPECT_FALSE(NodeFlags::Walkable(grid.Flags(grid.Index({2, 0}))));  // centre at pixel 80
}

// Every case starts from the same valid options and changes one of them, so a failure can only
// come from that change.
TEST(MapBuilderTest, BadInputsAreErrorsAndWriteNothing) {
  Scratch scratch("bad");
  const std::string picture = WritePicture(scratch, "map.png", PictureOf({"..", ".."}, 64));
  // 64 x 64 pixels against the picture's 128 x 128, so as a mask it does not fit.
  const std::string small = WritePicture(scratch, "small.png", PictureOf({"."}, 64));
  testing::WriteText(scratch / "broken.json", "[{\"idx\": ");
  testing::WriteText(scratch / "notpng.png", "not a picture");
  struct Case {
    const char* what;
    std::function<void(MapBuildOptions&)> change;
  };
  const Case cases[] = {
      {"no picture", [](MapBuildOptions& o) { o.picture.clear(); }},
      {"missing picture", [&](MapBuildOptions& o) { o.picture = scratch / "absent.png"; }},
      {"not a picture", [&](MapBuildOptions& o) { o.picture = scratch / "notpng.png"; }},
      {"mask size", [&](MapBuildOptions& o) { o.walkable = small; }},
      {"transfer JSON", [&](MapBuildOptions& o) { o.transfers = scratch / "broken.json"; }},
      {"effects JSON", [&](MapBuildOptions& o) { o.effects = scratch / "broken.json"; }},
      {"cell size", [](MapBuildOptions& o) { o.cellPixels = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapBuildOptions options;
    options.mapId = 1;
    options.picture = picture;
    options.outputFolder = scratch / "assets";
    c.change(options);
    const auto built = BuildMap(options);
    EXPECT_FALSE(built);
    EXPECT_FALSE(built.ErrorMessage().empty());
    // The cases share this folder, so BuildMap has to check all its inputs before it creates the
    // folder or writes into it. A case that leaves files behind makes the later ones fail too.
    EXPECT_FALSE(std::filesystem::exists(scratch / "assets"));
  }
}

// Covers the 3D path from one height picture to three files: the height table, a grid on the XZ
// plane whose nodes carry heights, and the configuration.
TEST(Map3DBuilderTest, WritesHeightTableGridAndConfiguration) {
  Scratch scratch("build3d");
  // Greys bottom row first; heights = low + grey / 255 * (high - low).
  engine::DecodedImage heights{3, 2, {}};
  // Appends four bytes per pixel in row order, so 0, 51, 102 form the row at z = 2 and 153, 204,
  // 255 the row at z = 2.5.
  for (const uint8_t grey : {0, 51, 102, 153, 204, 255}) heights.pixels.insert(heights.pixels.end(), {grey, grey, grey, 255});
  Map3DBuildOptions options;
  options.mapId = 12;
  options.heightPicture = WritePicture(scratch, "height.png", heights);
  // One pixel per cell is enough, as cell and step are both 0.5 and the grid is 3 x 2 like the
  // height picture. The single '#' leaves five walkable cells.
  options.walkable = WritePicture(scratch, "walk.png", PictureOf({"..#", "..."}, 1));
  options.originX = -1.0f;
  options.originZ = 2.0f;
  options.step = 0.5f;
  options.low = 1.0f;
  options.high = 6.1f;
  options.cell = 0.5f;
  options.outputFolder = scratch / "assets";
  const auto built = BuildMap3D(options);
  ASSERT_TRUE(built) << built.ErrorMessage();
  EXPECT_EQ(built.Value().xGrid, 3);
  EXPECT_EQ(built.Value().yGrid, 2);
  EXPECT_EQ(built.Value().walkableCells, 5u);

  const auto table = Map3DHeightData::Parse(testing::ReadText(scratch / ("assets/" + map_paths::Map3DHeight(12))));
  ASSERT_TRUE(table) << table.ErrorMessage();
  EXPECT_FLOAT_EQ(table.Value().step, 0.5f);
  EXPECT_NEAR(table.Value().GetHeight(-1.0f, 2.0f), 1.0f, 1e-5);           // pixel (0, 0): black
  // 51 / 255 is 0.2, and 0.2 * (6.1 - 1.0) = 1.02 above the low end.
  EXPECT_NEAR(table.Value().GetHeight(-0.5f, 2.0f), 1.0f + 1.02f, 1e-5);   // pixel (1, 0): 51
  EXPECT_NEAR(table.Value().GetHeight(0.0f, 2.5f), 6.1f, 1e-5);            // pixel (2, 1): white
  // The outer keys of the table are x positions written with two decimals, so the first column is
  // "-1.00" and not "-1".
  EXPECT_EQ(table.Value().data.count("-1.00"), 1u);

  const GraphSet nav = LoadNav(scratch / ("assets/" + map_paths::Map3DNavigation(12)));
  const pathfinding::GridGraph& grid = nav.grids.front();
  EXPECT_EQ(grid.Settings().plane, pathfinding::GridPlane::XZ);
  EXPECT_EQ(grid.WorldToCell({-1.0f, 0, 2.0f}), (pathfinding::Int2{0, 0}));
  EXPECT_FALSE(NodeFlags::Walkable(grid.Flags(grid.Index({2, 1}))));  // the mask's top right
  EXPECT_TRUE(grid.HasPositions());
  // Grey 204 is 0.8 of the range: 1 + 0.8 * 5.1 = 5.08. The node's height has to agree with the
  // table made from the same picture.
  EXPECT_NEAR(grid.Position(grid.Index({1, 1})).y, 1.0f + 204.0f / 255.0f * 5.1f, 1e-5);  // pixel (1, 1)

  const auto config = Map3DConfig::Parse(testing::ReadText(scratch / ("assets/" + map_paths::Map3DConfig(12))));
  ASSERT_TRUE(config);
  EXPECT_EQ(config.Value().mapid, 12);
}

}  // namespace
}  // namespace tessera::authoring
