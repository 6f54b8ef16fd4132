// The framework's per-frame cost of the sample game's scene, headless:
// map 1001 (built from samples/maps with the authoring tool, packed into
// bundles with the sample's characters, tile template and HUD font, loaded
// through the asset manager), the map camera following the first
// character, and N characters walking to fresh points of the meadow along
// found paths, each with a HUD name. One iteration is one frame as the
// player runs it: the engine's step (input, routines, the path service,
// the walkers, drawing pass with visibility) plus the Lua host's late step
// (map camera and tile streaming, HUD placement, label rebuilds).
//
//   SampleFrame/0    the map and camera alone (the baseline the walkers add to)
//   SampleFrame/20   20 walkers with HUDs
//   SampleFrame/200  200 walkers with HUDs
//
// Goal: the cost grows at most linearly, 200 walkers costing at most 11x
// of 20. The counter "frame" is the time per frame, "share_of_60fps_%" its
// share of 16.7 ms in percent.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "assets/asset_manager.h"
#include "assets/asset_update_link.h"
#include "assets/bundle_builder.h"
#include "assets/resource_manager.h"
#include "engine/bundle/scene_template.h"
#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/render_model.h"
#include "engine/render/ui_font.h"
#include "io/file_io.h"
#include "timing/update_manager.h"
#include "ui/hud.h"
#include "ui/ui_components.h"
#include "ui/ui_label_hud.h"
#include "update/res_config.h"
#include "world/astar_path_manager.h"
#include "world/authoring/map_builder.h"
#include "world/map2d.h"
#include "world/map2d_camera.h"
#include "world/map2d_walker.h"
#include "world/world_components.h"

namespace {

using namespace tessera;
namespace fs = std::filesystem;
using engine::SceneObject;
using engine::Vector3;

constexpr int kMapId = 1001;
constexpr float kFrame = 1.0f / 60;

// The sample's assets, built once per process into a temporary package.
struct SamplePackage {
  fs::path root = fs::temp_directory_path() / ("tessera-sample-bench-" + std::to_string(::getpid()));
  ResConfig config;

  SamplePackage() {
    fs::remove_all(root);
    const fs::path source = root / "source";
    const std::string maps = std::string(TESSERA_SOURCE_DIR) + "/samples/maps/1001/";
    authoring::MapBuildOptions map{.mapId = kMapId,
                                   .picture = maps + "map.png",
                                   .walkable = maps + "walkable.png",
                                   .transparent = maps + "transparent.png",
                                   .sky = maps + "sky.png",
                                   .cellPixels = 32,
                                   .transfers = maps + "transfers.json",
                                   .outputFolder = source.string()};
    fs::create_directories(source);
    fs::copy(fs::path(TESSERA_SOURCE_DIR) / "samples/tour/assets", source, fs::copy_options::recursive);
    if (!authoring::BuildMap(map)) throw std::runtime_error("cannot build map 1001");
    BundleBuildOptions bundles;
    bundles.source = source;
    bundles.output = root / "package/gameres";
    BuildBundles(bundles);
    auto read = ResConfig::ReadFile(ReadFileBytes(root / "package/gameres/resConfig.jz"), true);
    if (!read.ok()) throw std::runtime_error(read.error());
    config = std::move(read).value();
  }
  ~SamplePackage() { fs::remove_all(root); }
};

const SamplePackage& Package() {
  static const SamplePackage package;
  return package;
}

class SampleScene {
 public:
  explicit SampleScene(int walkers) {
    const SamplePackage& package = Package();
    state_ = std::make_unique<FixedResourceState>(package.config);
    engine_ = std::make_unique<engine::Engine>(
        engine::EngineConfig{.packageFolder = (package.root / "package").string()});
    RegisterWorldComponents(engine_->components());
    RegisterUiComponents(engine_->components());
    AssetManager::CreateInstance();
    AssetManager::Instance()->SetUpdateLink(state_.get());
    bool loaded = false;
    AssetManager::Instance()->LoadCommonAsset([&] { loaded = true; });
    for (int i = 0; i < 100 && !loaded; ++i) {
      engine_->workers().WaitIdle();
      engine_->Step(kFrame);
    }
    AstarPathManager::CreateInstance();
    engine::RenderModel::Install(*engine_);

    auto* cameraObject = SceneObject::Create("MainCamera");
    camera_ = cameraObject->AddComponent<engine::Camera>();
    camera_->set_orthographic(true);
    camera_->set_orthographicSize(2.5f);
    camera_->set_aspect(1334.0f / 750);
    auto* map = SceneObject::Create("Map")->AddComponent<Map2D>();
    map->Load(kMapId, kMapId, {2, 3, 0});
    follow_ = cameraObject->AddComponent<Map2DCamera>();
    follow_->SetCurMap(map);

    auto* ui = SceneObject::Create("UICamera");
    ui->transform().set_position({1000, 1000, 0});
    uiCamera_ = ui->AddComponent<engine::Camera>();
    uiCamera_->set_orthographic(true);
    uiCamera_->set_orthographicSize(375);

    look_ = std::dynamic_pointer_cast<engine::SceneTemplate>(ResourceManager::Load("Model/Hero.prefab"));
    font_ = std::dynamic_pointer_cast<engine::UIFont>(ResourceManager::Load("Font/Hud.font"));
    for (int i = 0; i < walkers; ++i) AddWalker(i);
    if (!walkers_.empty()) follow_->Follow(&walkers_.front()->transform());
  }
  ~SampleScene() { engine_.reset(); }

  // The share of walkers under way (a check that the scene really walks).
  double WalkingShare() const {
    if (walkers_.empty()) return 0;
    int walking = 0;
    for (const Map2DWalker* walker : walkers_) walking += walker->isPathing;
    return double(walking) / double(walkers_.size());
  }

  void Frame() {
    // A walker that is neither walking nor waiting for its path sets off again.
    for (size_t i = 0; i < walkers_.size(); ++i) {
      if (walkers_[i]->isPathing || --cooldown_[i] > 0) continue;
      WalkSomewhere(*walkers_[i]);
      cooldown_[i] = 10;
    }
    engine_->Step(kFrame);
    // The Lua host's late step.
    if (Map2DCamera* camera = Map2DCamera::Instance()) camera->CallLateUpdate();
    Hud::CallUpdateAll();
    UpdateManager::CallLateUpdate();
  }

 private:
  void AddWalker(int i) {
    auto* object = SceneObject::Create("Walker" + std::to_string(i));
    const Vector3 at = Somewhere();
    object->transform().set_position(at);
    if (look_) look_->Instantiate(object);
    auto* walker = object->AddComponent<Map2DWalker>();
    walker->SetMapID(kMapId);
    auto* facing = SceneObject::Create("Facing", object);
    walker->set_rotateTransform(&facing->transform());
    walkers_.push_back(walker);
    cooldown_.push_back(0);

    auto* head = SceneObject::Create("Head", object);
    head->transform().set_localPosition({0, 1.1f, 0});
    auto* tree = SceneObject::Create("Hud", uiCamera_->sceneObject());
    auto* hud = tree->AddComponent<Hud>();
    hud->set_target(&head->transform());
    hud->set_gameCamera(camera_);
    hud->set_uiCamera(uiCamera_);
    hud->set_isAutoUpdate(true);
    auto* label = SceneObject::Create("Name", tree)->AddComponent<UILabelHUD>();
    label->set_bitmapFont(font_);
    label->set_fontSize(16);
    label->set_text("WALKER " + std::to_string(i));
  }

  // A random point of the meadow west of the river, below the house.
  Vector3 Somewhere() {
    std::uniform_real_distribution<float> x(0.4f, 4.6f), y(0.4f, 5.2f);
    return {x(random_), y(random_), 0};
  }
  void WalkSomewhere(Map2DWalker& walker) {
    const Vector3 to = Somewhere();
    walker.WalkTo(to.x, to.y, true);
  }

  std::unique_ptr<FixedResourceState> state_;
  std::unique_ptr<engine::Engine> engine_;
  engine::Camera* camera_ = nullptr;
  engine::Camera* uiCamera_ = nullptr;
  Map2DCamera* follow_ = nullptr;
  std::shared_ptr<engine::SceneTemplate> look_;
  std::shared_ptr<engine::UIFont> font_;
  std::vector<Map2DWalker*> walkers_;
  std::vector<int> cooldown_;  // frames until an idle walker may ask for a new path
  std::mt19937 random_{1001};
};

void SampleFrame(benchmark::State& state) {
  SampleScene scene(static_cast<int>(state.range(0)));
  for (int i = 0; i < 120; ++i) scene.Frame();  // every walker under way, tiles and labels built
  const auto began = std::chrono::steady_clock::now();
  for (auto _ : state) scene.Frame();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - began;
  // An inverted rate of the iterations is the time per frame, shown in seconds' units (e.g. "90.9us").
  state.counters["frame"] = benchmark::Counter(double(state.iterations()),
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["share_of_60fps_%"] = benchmark::Counter(spent.count() * 60.0 * 100.0, benchmark::Counter::kAvgIterations);
  state.counters["walking"] = scene.WalkingShare();
}
BENCHMARK(SampleFrame)->Arg(0)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
