#pragma once
// A real 2D map for the map, camera and walker tests, made the way a map
// designer makes one: pictures drawn here, cut by the authoring tool
// (BuildMap), packed into bundles by the bundle builder and loaded through
// the resource facade of a fresh engine with the path service set up.
//
// The map (number 1001) is 1536 x 1024 pixels: 6 x 4 tiles, a grid of
// 48 x 32 cells of 32 pixels (0.32 units), 15.36 x 10.24 units.
//   - a wall in column 10, rows 0 to 24 (open above);
//   - sky cells (tag 1) in column 30, rows 0 to 23 (ground above);
//   - transparent cells in columns 2 to 4, rows 2 to 4;
//   - transfers 3 (centre (2, 2), size 1 x 0.5) and 5 (centre (10, 8),
//     size 2 x 2);
//   - a background effect always shown and a foreground effect with a
//     1 x 1 visibility area at (12, 8).
// Map 2002 has a configuration but no navigation file; map 2003 a damaged
// configuration and a damaged navigation file.
//
// The 3D map 300 (build3d from a 20 x 10 height picture, samples 0.5 apart
// from (0, 0), cells of 0.5): height 0 for x < 7, 1 from x = 7 on; a wall
// in grid column 10 (x in [4.75, 5.25)), rows 0 to 7 (z below 3.75); a model
// of two mesh renderers (one inactive) and light set 1 with one directional
// and two colour lightmaps, fog and flat ambient light.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_manager.h"
#include "assets/asset_update_link.h"
#include "assets/bundle_builder.h"
#include "engine/bundle/tests/bundle_fixture.h"
#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/render_model.h"
#include "world/astar_path_manager.h"
#include "world/authoring/map3d_builder.h"
#include "world/authoring/map_builder.h"
#include "world/map2d.h"
#include "world/world_components.h"
#include "world/tests/world_fixture.h"

namespace tessera::testing {

inline constexpr int MAP_ID = 1001;
inline constexpr int MAP_NO_NAV = 2002;
inline constexpr int MAP_DAMAGED = 2003;
inline constexpr int GRID_W = 48, GRID_H = 32;
inline constexpr int MAP3D_ID = 300;

// '.' light, '#' dark; cell (x, y) with y from the bottom.
template <class Dark>
std::vector<std::string> MaskRows(Dark dark) {
  std::vector<std::string> rows;
  for (int y = GRID_H - 1; y >= 0; --y) {
    std::string row;
    for (int x = 0; x < GRID_W; ++x) row += dark(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

inline engine::DecodedImage MaskPicture(const std::vector<std::string>& rows) {
  std::vector<std::string_view> views(rows.begin(), rows.end());
  return PictureOf(views, 32);
}

// The packed bundles of the test maps. Every test runs in a process of its
// own, so the package is built once per test binary build and shared from
// the temporary folder (built aside, then renamed into place, so processes
// running at once never see half of it).
class MapPackage {
 public:
  static const MapPackage& Get() {
    static const MapPackage package;
    return package;
  }
  std::filesystem::path packageFolder() const { return root_ / "package"; }
  const ResConfig& config() const { return config_; }

 private:
  MapPackage() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const auto stamp = fs::last_write_time(exe, ec).time_since_epoch().count();
    root_ = fs::temp_directory_path() / ("tessera-world-maps-" + std::to_string(std::hash<std::string>{}(
                                             exe.string() + ":" + std::to_string(stamp))));
    if (!fs::exists(root_ / "complete")) {
      Scratch scratch("mappackage");
      Build(scratch);
      // A build that failed part way (a full disk, say) is never shared:
      // the next test process builds again instead of failing on this one.
      if (!::testing::Test::HasFailure()) {
        WriteText(scratch / "complete", "");
        fs::rename(scratch.path(), root_, ec);  // fails when another process was first: use its copy
      }
    }
    RemoveStale(root_);
    auto read = ResConfig::ReadFile(ReadFileBytes(packageFolder() / "gameres/resConfig.jz"), true);
    EXPECT_TRUE(read.ok()) << read.error();
    if (read.ok()) config_ = std::move(read).value();
  }

  // Copies of earlier builds, a day old.
  static void RemoveStale(const std::filesystem::path& keep) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(keep.parent_path(), ec)) {
      const std::string name = entry.path().filename().string();
      if (entry.path() == keep || !name.starts_with("tessera-world-maps-")) continue;
      if (now - fs::last_write_time(entry.path(), ec) > std::chrono::hours(24)) fs::remove_all(entry.path(), ec);
    }
  }

  void Build(const Scratch& scratch_) {
    const std::string source = scratch_ / "source";
    engine::DecodedImage picture{1536, 1024, std::vector<uint8_t>(1536 * 1024 * 4)};
    for (size_t p = 0; p < picture.pixels.size(); p += 4) {
      const size_t pixel = p / 4, x = pixel % 1536, y = pixel / 1536;
      picture.pixels[p] = uint8_t(x / 256 * 40);
      picture.pixels[p + 1] = uint8_t(y / 256 * 60);
      picture.pixels[p + 2] = uint8_t((x + y) % 256);
      picture.pixels[p + 3] = 255;
    }
    authoring::MapBuildOptions options;
    options.mapId = MAP_ID;
    options.picture = WritePicture(scratch_, "map.png", picture);
    options.walkable = WritePicture(scratch_, "walk.png", MaskPicture(MaskRows([](int x, int y) { return x == 10 && y <= 24; })));
    options.transparent =
        WritePicture(scratch_, "alpha.png", MaskPicture(MaskRows([](int x, int y) { return !(x >= 2 && x <= 4 && y >= 2 && y <= 4); })));
    options.sky = WritePicture(scratch_, "sky.png", MaskPicture(MaskRows([](int x, int y) { return !(x == 30 && y <= 23); })));
    options.transfers = scratch_ / "transfers.json";
    WriteText(options.transfers, R"([{"idx": 3, "pos": {"x": 2, "y": 2}, "size": {"x": 1, "y": 0.5}},
                                      {"idx": 5, "pos": {"x": 10, "y": 8}, "size": {"x": 2, "y": 2}}])");
    options.effects = scratch_ / "effects.json";
    WriteText(options.effects, R"({"bgEffectList": [{"name": "Effect/water.prefab", "pos": {"x": 1, "y": 1},
                                                       "scale": {"x": 1, "y": 1, "z": 1}}],
                                    "fgEffectList": [{"name": "Effect/smoke.prefab", "pos": {"x": 12, "y": 8},
                                                       "scale": {"x": 1, "y": 1, "z": 1}, "width": 1, "height": 1}]})");
    options.outputFolder = source;
    auto built = authoring::BuildMap(options);
    EXPECT_TRUE(built) << built.ErrorMessage();

    // A second map whose navigation file is missing.
    options.mapId = MAP_NO_NAV;
    options.walkable = options.transparent = options.sky = options.transfers = options.effects = "";
    options.picture = WritePicture(scratch_, "small.png", engine::DecodedImage{256, 256, std::vector<uint8_t>(256 * 256 * 4, 255)});
    options.outputFolder = scratch_ / "second";
    EXPECT_TRUE(authoring::BuildMap(options));
    std::filesystem::create_directories(source + "/Map2d/2002");
    std::filesystem::copy(scratch_ / "second/Map2d/ConfigData/se_config_2002.bytes",
                          source + "/Map2d/ConfigData/se_config_2002.bytes");

    WriteText(source + "/Map2d/ConfigData/se_config_2003.bytes", R"({"id": "2003", "xTile": "six")");
    {
      // A real navigation file cut short.
      std::vector<uint8_t> nav = ReadFileBytes(source + "/Map2d/ConfigData/nav_1001.bytes");
      nav.resize(nav.size() / 2);
      WriteFileBytes(source + "/Map2d/ConfigData/nav_2003.bytes", nav);
    }

    // The shared tile template and the effects.
    std::filesystem::create_directories(source + "/Map2d/grid");
    WriteText(source + "/Map2d/grid/mapgrid.prefab",
              R"({"name": "mapgrid", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]})");
    std::filesystem::create_directories(source + "/Effect");
    WriteText(source + "/Effect/water.prefab", R"({"name": "water"})");
    WriteText(source + "/Effect/smoke.prefab", R"({"name": "smoke"})");

    Build3D(scratch_, source);

    BundleBuildOptions bundles;
    bundles.source = source;
    bundles.output = scratch_.path() / "package/gameres";
    BuildBundles(bundles);
  }

  void Build3D(const Scratch& scratch_, const std::string& source) {
    engine::DecodedImage height{20, 10, std::vector<uint8_t>(20 * 10 * 4, 255)};
    engine::DecodedImage walk = height;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 20; ++x) {
        uint8_t* h = height.pixels.data() + (size_t(y) * 20 + x) * 4;
        h[0] = h[1] = h[2] = x >= 14 ? 255 : 0;
        uint8_t* w = walk.pixels.data() + (size_t(y) * 20 + x) * 4;
        w[0] = w[1] = w[2] = x == 10 && y <= 7 ? 0 : 255;
      }
    }
    authoring::Map3DBuildOptions options;
    options.mapId = MAP3D_ID;
    options.heightPicture = WritePicture(scratch_, "height.png", height);
    options.walkable = WritePicture(scratch_, "walk3d.png", walk);
    options.step = 0.5f;
    options.low = 0;
    options.high = 1;
    options.cell = 0.5f;
    options.outputFolder = source;
    auto built = authoring::BuildMap3D(options);
    EXPECT_TRUE(built) << built.ErrorMessage();
    const std::string folder = source + "/Map3d/300/";
    const engine::DecodedImage pixel{1, 1, {10, 20, 30, 255}};
    for (const char* name : {"near0.png", "far0.png", "far1.png"}) WritePicture(scratch_, name, pixel);
    for (const char* name : {"near0.png", "far0.png", "far1.png"}) std::filesystem::copy(scratch_ / name, folder + name);
    WriteText(folder + "map3d_300.prefab", R"({"name": "map300", "transform": {"position": [1, 0, 0]}, "children": [
        {"name": "ground", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}]},
        {"name": "house", "active": false, "components": [{"type": "MeshRenderer"}]}]})");
    WriteText(folder + "lightmap_300_1.prefab", R"({"name": "lightmap", "components": [{"type": "Map3DLightmapData",
        "properties": {
          "renderData": {"fog": true, "fogDensity": 0.2, "ambientMode": 2, "ambientLight": [0.5, 0.5, 0.5, 1]},
          "nearTextureList": [{"$asset": "Map3d/300/near0.png"}],
          "farTextureList": [{"$asset": "Map3d/300/far0.png"}, {"$asset": "Map3d/300/far1.png"}],
          "modelLightList": [{"index": 0, "scaleOffset": [0.5, 0.5, 0, 0]},
                             {"index": 1, "scaleOffset": [0.5, 0.5, 0.5, 0]}]}}]})");
  }

  std::filesystem::path root_;
  ResConfig config_;
};

// A fresh engine whose resource facade serves the test maps, with the path
// service and a map camera ("MainCamera", orthographic size 2, aspect 2).
class MapWorld {
 public:
  MapWorld() {
    const MapPackage& package = MapPackage::Get();
    state_ = std::make_unique<FixedResourceState>(package.config());
    engine_ = std::make_unique<engine::Engine>(engine::EngineConfig{.packageFolder = package.packageFolder().string()});
    RegisterWorldComponents(engine_->components());
    AssetManager::CreateInstance();
    AssetManager::Instance()->SetUpdateLink(state_.get());
    bool done = false;
    AssetManager::Instance()->LoadCommonAsset([&] { done = true; });
    EXPECT_TRUE(engine::testing::Settle(*engine_, [&] { return done; }));
    AstarPathManager::CreateInstance();
    engine::RenderModel::Install(*engine_);
  }
  ~MapWorld() { engine_.reset(); }

  engine::Engine& engine() { return *engine_; }

  Map2D* LoadMap(int id = MAP_ID, engine::Vector3 around = {1, 1, 0}) {
    auto* map = engine::SceneObject::Create("Map")->AddComponent<Map2D>();
    map->Load(id, id, around);
    return map;
  }
  engine::Camera* MakeCamera(float size = 2, float aspect = 2) {
    auto* go = engine::SceneObject::Create("MainCamera");
    auto* camera = go->AddComponent<engine::Camera>();
    camera->set_orthographic(true);
    camera->set_orthographicSize(size);
    camera->set_aspect(aspect);
    go->transform().set_position({0, 0, -10});
    return camera;
  }
  // Frames of `seconds` until `done`, at most `frames`; worker jobs (bundle
  // reads) finish before each frame.
  template <class Done>
  bool Run(Done done, int frames = 600, float seconds = 0.02f) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      engine_->workers().WaitIdle();
      engine_->Step(seconds);
    }
    return done();
  }

 private:
  std::unique_ptr<FixedResourceState> state_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace tessera::testing
