// tessera-pack map build / build3d: a map designer's pictures become source
// assets that bundle build packs.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/image_codec.h"
#include "engine/render/tests/hostile_pictures.h"
#include "io/file_io.h"
#include "pathfinding/graph_serializer.h"
#include "tools/pack/tests/pack_runner.h"
#include "world/grid_map_config.h"
#include "world/map3d_height_data.h"

namespace tessera::pack {
namespace {

namespace fs = std::filesystem;
using testing::RunPack;

// A temporary folder named after the seed and the running test, so tests in one run do not share
// files. It can only be made inside a test, because current_test_info() is null elsewhere. The
// destructor removes it even when a failed ASSERT leaves the test early.
struct Folder {
  fs::path path = fs::temp_directory_path() / ("tessera-pack-map-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Folder() { fs::create_directories(path); }
  ~Folder() { fs::remove_all(path); }
  // Gives a string rather than a path, ready to be used as a command argument.
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// A w x h picture, grey `light(x, y)` (y from the bottom): 255 or 0.
template <class Light>
std::string Picture(const Folder& folder, const std::string& name, int w, int h, Light light) {
  // Starts with every byte at 255 and then sets three of the four per pixel, so alpha stays
  // opaque.
  engine::DecodedImage image{w, h, std::vector<uint8_t>(size_t(w) * h * 4, 255)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Rows follow one another without padding, four bytes a pixel: in a picture 600 wide, pixel
      // (2, 1) starts at byte (600 + 2) * 4 = 2408.
      uint8_t* p = image.pixels.data() + (size_t(y) * w + x) * 4;
      p[0] = p[1] = p[2] = light(x, y) ? 255 : 0;
    }
  }
  WriteFileBytes(folder / name, engine::EncodePng(image));
  return folder / name;
}

void WriteText(const std::string& path, std::string_view text) {
  WriteFileBytes(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string Text(const std::string& path) {
  const auto bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// The picture of 600 x 300 pixels with cells of 50 gives 12 x 6 = 72 cells. The mask is white for
// x below 300, which covers 6 of the 12 columns, so 6 * 6 = 36 cells are walkable. The written
// files are then read back with the parsers of the map configuration and the navigation graph, not
// compared as text.
TEST(MapCommandsTest, BuildWritesTilesNavigationAndConfigurationReadyToBundle) {
  Folder folder;
  const std::string picture = Picture(folder, "map.png", 600, 300, [](int x, int) { return x % 7 != 0; });
  const std::string walkable = Picture(folder, "walk.png", 600, 300, [](int x, int) { return x < 300; });
  WriteText(folder / "transfers.json", R"([{"idx": 4, "pos": {"x": 1, "y": 1}, "size": {"x": 0.5, "y": 0.5}}])");
  const auto run = RunPack({"map", "build", "--id", "77", "--picture", picture, "--walkable", walkable, "--cell", "50",
                            "--transfers", folder / "transfers.json", "-o", folder / "assets"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("3 x 2 tiles, 12 x 6 cells (36 walkable"), std::string::npos) << run.out;

  const auto config = GridMapConfig::Parse(Text(folder / "assets/Map2d/ConfigData/se_config_77.bytes"));
  ASSERT_TRUE(config) << config.ErrorMessage();
  EXPECT_EQ(config.Value().xTile, 3);
  ASSERT_EQ(config.Value().transferList.size(), 1u);
  EXPECT_EQ(config.Value().transferList[0].idx, 4);
  auto nav = pathfinding::GraphSerializer::Load(ReadFileBytes(folder / "assets/Map2d/ConfigData/nav_77.bytes"));
  ASSERT_TRUE(nav) << nav.ErrorMessage();
  EXPECT_EQ(nav.Value().FirstGrid()->Width(), 12);
  // A cell of 50 pixels becomes 0.5 units, so 100 pixels make one unit here.
  EXPECT_FLOAT_EQ(nav.Value().FirstGrid()->NodeSize(), 0.5f);
  // Tile indices start at 0, so 2_1 is the last of the 3 x 2 tiles; its presence shows that the
  // partly filled edge is cut too.
  EXPECT_TRUE(fs::exists(folder / "assets/Map2d/77/tilemap_77/tile_77_2_1.png"));
  // A tile template that draws: a quad with a textured material, both bundled.
  const std::string tile = Text(folder / "assets/Map2d/grid/mapgrid.prefab");
  EXPECT_NE(tile.find(R"("vertices")"), std::string::npos) << tile;
  EXPECT_NE(tile.find(R"({"$asset": "Map2d/grid/mapgrid.mat"})"), std::string::npos) << tile;
  EXPECT_NE(Text(folder / "assets/Map2d/grid/mapgrid.mat").find("Unlit/Texture"), std::string::npos);

  // The output folder goes straight into bundle build, which must accept it without further files.
  const auto bundled = RunPack({"bundle", "build", folder / "assets", "-o", folder / "bundles"});
  EXPECT_EQ(bundled.code, 0) << bundled.err;
}

// The three faults are a mask whose size differs from the picture's, a file that does not decode,
// and a cell size of 0. Any nonzero code will do here, as the test is about leaving no Map2d
// folder behind.
TEST(MapCommandsTest, BadPicturesAreErrorsThatWriteNothing) {
  Folder folder;
  const std::string picture = Picture(folder, "map.png", 512, 256, [](int, int) { return true; });
  const std::string small = Picture(folder, "small.png", 100, 100, [](int, int) { return true; });
  WriteText(folder / "broken.png", "not a picture");
  struct Case {
    std::vector<std::string> args;
  } cases[] = {
      {{"--picture", picture, "--walkable", small}},
      {{"--picture", folder / "broken.png"}},
      {{"--picture", picture, "--cell", "0"}},
  };
  for (const Case& c : cases) {
    // The common arguments come first and the case adds its own, so each command line differs only
    // in what is at fault.
    std::vector<std::string> args = {"map", "build", "--id", "5", "-o", folder / "out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = RunPack(args);
    EXPECT_NE(run.code, 0) << c.args[1];
    EXPECT_FALSE(run.err.empty());
    EXPECT_FALSE(fs::exists(folder / "out/Map2d"));
  }
}

// Pictures the tools read are PNG or JPEG, and of a size the client can load.
TEST(MapCommandsTest, HostilePicturesAreRefusedSayingWhy) {
  Folder folder;
  const std::string picture = Picture(folder, "map.png", 64, 64, [](int, int) { return true; });
  WriteFileBytes(folder / "deep.ppm", engine::testing::SixteenBitPpm());
  // As four bytes a pixel, 20000 x 20000 would take 1.6 GB once decoded.
  WriteFileBytes(folder / "huge.png", engine::testing::HugePng(20000, 20000));
  // PPM bytes under a .png name: the refusal has to come from the contents, since the extension
  // looks right.
  WriteFileBytes(folder / "src_ppm/UI/bg.png", engine::testing::SixteenBitPpm());
  WriteFileBytes(folder / "src_huge/UI/bg.png", engine::testing::HugePng(20000, 20000));
  const std::string notPicture = "not a PNG or JPEG picture";
  const std::string tooLarge = "picture of 20000x20000 pixels is too large";
  // For bundle build the expected text starts with the path relative to the source folder, so a
  // designer with many pictures learns which one is meant.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"map", "build", "--id", "5", "-o", folder / "out", "--picture", folder / "deep.ppm"}, notPicture},
      {{"map", "build", "--id", "5", "-o", folder / "out", "--picture", picture, "--walkable", folder / "deep.ppm"},
       notPicture},
      {{"map", "build", "--id", "5", "-o", folder / "out", "--picture", folder / "huge.png"}, tooLarge},
      {{"bundle", "build", folder / "src_ppm", "-o", folder / "bundles"}, "UI/bg.png: " + notPicture},
      {{"bundle", "build", folder / "src_huge", "-o", folder / "bundles"}, "UI/bg.png: " + tooLarge},
  };
  for (const Case& c : cases) {
    const auto run = RunPack(c.args);
    EXPECT_EQ(run.code, 1) << c.args.back();
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
  }
}

// With a step of 0.5, the 8 x 4 samples span 4 x 2 units, hence 4 x 2 cells of size 1. Black
// stands for the low height 1 and white for the high height 3.
TEST(MapCommandsTest, Build3DWritesTheHeightTableAndGrid) {
  Folder folder;
  const std::string height = Picture(folder, "height.png", 8, 4, [](int x, int) { return x >= 4; });
  const auto run = RunPack({"map", "build3d", "--id", "9", "--height", height, "--step", "0.5", "--low", "1", "--high",
                            "3", "--cell", "1", "-o", folder / "assets"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("8 x 4 height samples, 4 x 2 cells"), std::string::npos) << run.out;
  auto table = Map3DHeightData::Parse(Text(folder / "assets/Map3d/9/map3d_height_9.bytes"));
  ASSERT_TRUE(table) << table.ErrorMessage();
  // Position 0.5 is sample column 1, in the black half, and 3.0 is column 6, in the white half.
  // Both lie away from the edge between columns 3 and 4, so blending there cannot affect the
  // result.
  EXPECT_FLOAT_EQ(table.Value().GetHeight(0.5f, 0.5f), 1);
  EXPECT_FLOAT_EQ(table.Value().GetHeight(3.0f, 0.5f), 3);
  EXPECT_TRUE(fs::exists(folder / "assets/Map3d/9/map3d_nav_9.bytes"));
  auto config = Map3DConfig::Parse(Text(folder / "assets/Map3d/9/map3d_config_9.bytes"));
  ASSERT_TRUE(config) << config.ErrorMessage();
  EXPECT_EQ(config.Value().mapid, 9);
}

}  // namespace
}  // namespace tessera::pack
