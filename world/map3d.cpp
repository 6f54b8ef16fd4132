/*
 * Loads a 3D map's data and answers ground queries on it. LoadAsync runs LoadRoutine, which reads
 * configuration, heights and grid at once, then waits for the model and after it the light set,
 * because the light set is applied to the model's transform. LoadData takes the same path without
 * the model and without waiting. LoadNav hands the graph to the shared path service and copies its
 * size and offset here; World2GridPos, IsWalkable and IsLinePath combine those copies with the
 * service's node flags.
 */
#include "world/map3d.h"

#include <algorithm>
#include <cmath>

#include "assets/resource_manager.h"
#include "engine/bundle/scene_template.h"
#include "engine/bundle/text_asset.h"
#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "pathfinding/graph_serializer.h"
#include "pathfinding/node_flags.h"
#include "world/astar_path.h"
#include "world/map3d_lightmap.h"
#include "world/map_asset_paths.h"
#include "world/walker_math.h"

namespace tessera {
namespace {

using engine::Vector3;
namespace NodeFlags = pathfinding::NodeFlags;

struct Shared {
  engine::Ref<Map3D> current;
};
Shared& State() { return engine::PerEngine<Shared>(); }

std::shared_ptr<engine::TextAsset> LoadText(const std::string& path) {
  return std::dynamic_pointer_cast<engine::TextAsset>(ResourceManager::Load(path));
}

}  // namespace

Map3D* Map3D::CurrentMap() { return State().current.get(); }

// A call during a running load stops that routine and replaces its callback, so the earlier
// callback is not called.
void Map3D::LoadAsync(int id, int lightmap, bool loadnav, lua::ScriptFunction callback) {
  mapid = id;
  lightmapid = lightmap;
  State().current = this;
  _luaCallback = std::move(callback);
  if (_loadRoutine != 0) StopRoutine(_loadRoutine);
  _loadRoutine = StartRoutine(LoadRoutine(loadnav));
}

engine::Routine Map3D::LoadRoutine(bool loadnav) {
  LoadConfig();
  if (loadnav) {
    LoadHeight();
    LoadNav();
  }
  StartModelLoad();
  while (!loadModelDone) co_await engine::NextFrame{};
  StartLightmapLoad();
  while (!loadLightmapDone) co_await engine::NextFrame{};
  // The id is cleared and the callback moved to a local before the call, so a script that starts
  // another LoadAsync from inside it neither stops this routine nor has its new callback disposed
  // below.
  _loadRoutine = 0;
  lua::ScriptFunction callback = std::move(_luaCallback);
  if (callback) callback.Call(100);
  callback.Dispose();
}

// Returns while the light set may still be loading; loadLightmapDone tells when that has ended.
void Map3D::LoadData(int id, int lightmap, bool loadnav) {
  mapid = id;
  lightmapid = lightmap;
  State().current = this;
  LoadConfig();
  if (loadnav) {
    LoadHeight();
    LoadNav();
  }
  StartLightmapLoad();
}

void Map3D::LoadConfig() {
  const std::string path = map_paths::Map3DConfig(mapid);
  const auto text = LoadText(path);
  if (!text) {
    // Dropped on failure, so mapConfig() does not go on reporting the previous map's
    // configuration.
    _mapConfig.reset();
    GameDebug::LogError("加载" + path + "错误");
    return;
  }
  auto parsed = Map3DConfig::Parse(text->text());
  ResourceManager::UnloadAsset(text.get());
  if (!parsed) {
    _mapConfig.reset();
    GameDebug::LogError("加载" + path + "错误");
    GameDebug::LogWarning(path + ": " + parsed.ErrorMessage());
    return;
  }
  _mapConfig = std::move(parsed).Value();
}

void Map3D::LoadHeight() {
  const std::string path = map_paths::Map3DHeight(mapid);
  // Cleared first, so that every early return below leaves no heights of an earlier map. A missing
  // file is not logged, a malformed one is.
  _heightData.reset();
  const auto text = LoadText(path);
  if (!text) return;
  auto parsed = Map3DHeightData::Parse(text->text());
  ResourceManager::UnloadAsset(text.get());
  if (!parsed) {
    GameDebug::LogWarning(path + ": " + parsed.ErrorMessage());
    return;
  }
  _heightData = std::move(parsed).Value();
}

void Map3D::LoadNav() {
  const std::string path = map_paths::Map3DNavigation(mapid);
  const auto text = LoadText(path);
  AstarPath* astar = AstarPath::active();
  auto fail = [&](const std::string& why) {
    GameDebug::LogError("地图加载错误 " + path);
    if (!why.empty()) GameDebug::LogWarning(path + ": " + why);
  };
  if (!text) return fail("");
  if (!astar) return fail("no path service");
  auto graphs = pathfinding::GraphSerializer::Load(std::as_bytes(text->bytes()));
  // Done before the result is checked, so the file's memory is given back whether or not it
  // parsed.
  ResourceManager::UnloadAsset(text.get());
  if (!graphs) return fail(graphs.ErrorMessage());
  // Checked before SetGraphs: a file without a grid leaves the service's graphs and the values
  // here untouched.
  if (!graphs.Value().FirstGrid()) return fail("no grid graph");
  astar->service().SetGraphs(std::move(graphs).Value());
  // Read back from the service, since `graphs` has been moved from.
  const pathfinding::GridGraph* grid = astar->service().Graphs().FirstGrid();
  xGrid = grid->Width();
  yGrid = grid->Depth();
  graphSize = grid->NodeSize();
  // The grid is centred on its centre point: its lower corner lies half its
  // size (in world units) before it on each axis of the ground plane.
  const pathfinding::Vec3 centre = grid->Center();
  // With 100 cells of size 0.5 centred at x = 20, offset.x is 25 - 20 = 5: the lower edge x = -5
  // maps to cell 0. The second component belongs to world z.
  offset = {static_cast<float>(xGrid) * graphSize / 2 - centre.x, static_cast<float>(yGrid) * graphSize / 2 - centre.z};
}

void Map3D::StartModelLoad() {
  loadModelDone = false;
  std::weak_ptr<int> alive = _alive;
  ResourceManager::LoadAsync(map_paths::Map3DModel(mapid), [this, alive](const std::shared_ptr<engine::Asset>& asset,
                                                                        LoadErrorCode) {
    // The token expires in OnDestroy, so a load that finishes later returns before touching the
    // dead component.
    if (!alive.lock()) return;
    // Set before the asset is checked; otherwise a failed load would keep LoadRoutine waiting for
    // good.
    loadModelDone = true;
    const auto source = std::dynamic_pointer_cast<engine::SceneTemplate>(asset);
    if (!source || !engine::IsAlive(sceneObject())) return;
    engine::SceneObject* instance = source->Instantiate(nullptr);
    if (!instance) return;
    instance->set_name("Model");
    // The template's own placement, kept in world space under the map.
    instance->SetParent(sceneObject(), true);
    _modelTrans = &instance->transform();
  });
}

void Map3D::StartLightmapLoad() {
  loadLightmapDone = false;
  std::weak_ptr<int> alive = _alive;
  ResourceManager::LoadAsync(map_paths::Map3DLightSet(mapid, lightmapid),
                             [this, alive](const std::shared_ptr<engine::Asset>& asset, LoadErrorCode) {
                               if (!alive.lock()) return;
                               loadLightmapDone = true;
                               const auto source = std::dynamic_pointer_cast<engine::SceneTemplate>(asset);
                               if (!source) return;
                               // The light set's data is read from an inactive instance, then dropped.
                               engine::SceneObject* instance = source->Instantiate(nullptr);
                               if (!instance) return;
                               instance->SetActive(false);
                               if (auto* data = instance->GetComponentInChildren<Map3DLightmapData>()) {
                                 Map3DLightmap::LoadLightmap(*data, _modelTrans.get());
                               }
                               engine::SceneObject::Destroy(instance);
                             });
}

Vector3 Map3D::World2GridPos(Vector3 pos) const {
  if (!(graphSize > 0)) return {};
  return {std::trunc((pos.x + offset.x) / graphSize), 0, std::trunc((pos.z + offset.y) / graphSize)};
}

bool Map3D::IsWalkable(int x, int y) const {
  if (x < 0 || x >= xGrid || y < 0 || y >= yGrid) return false;
  AstarPath* astar = AstarPath::active();
  const pathfinding::GridGraph* grid = astar ? astar->service().Graphs().FirstGrid() : nullptr;
  // Nodes are numbered row by row: with xGrid 100, cell (3, 2) is node 203. The wide type keeps
  // the product from overflowing, and the NodeCount test covers a service grid smaller than the
  // copied size.
  const long long index = x + static_cast<long long>(y) * xGrid;
  if (!grid || index >= grid->NodeCount()) return false;
  const std::uint32_t flags = grid->Flags(static_cast<int>(index));
  // Walkable nodes carrying a tag other than 0 are refused too.
  return NodeFlags::Walkable(flags) && NodeFlags::Tag(flags) == 0;
}

bool Map3D::IsLinePath(Vector3 startPos, Vector3 endPos) const {
  const Vector3 cs = World2GridPos(startPos), ce = World2GridPos(endPos);
  // The end cell is always tested: outside the grid the answer is known,
  // and the walk below stays within a few grids' length.
  const auto cell = [](float v) { return std::abs(v) < 1e9f ? static_cast<int>(v) : -1; };
  // Huge or NaN coordinates become cell -1, which IsWalkable rejects, instead of an undefined cast
  // to int.
  if (!IsWalkable(cell(ce.x), cell(ce.z))) return false;
  // Bounds the number of steps: with xGrid 100, a start at cell 404 or beyond is refused. The
  // negated form also catches NaN.
  if (!(std::abs(cs.x) < 4.0f * xGrid + 4 && std::abs(cs.z) < 4.0f * yGrid + 4)) return false;
  const Vector3 d = ce - cs;
  // From (0, 0) to (3, 4) the length is 5, so five samples are tested: (0, 0), (1, 1), (1, 2), (2,
  // 3), (3, 4). The minimum of 1 avoids dividing by zero when both ends share a cell.
  const int count = std::max(static_cast<int>(d.Magnitude()), 1);
  for (int k = 1; k <= count; ++k) {
    const Vector3 p = cs + d * (static_cast<float>(k) / static_cast<float>(count));
    if (!IsWalkable(static_cast<int>(p.x), static_cast<int>(p.z))) return false;
  }
  return true;
}

float Map3D::GetHeight(float x, float z) const { return _heightData ? _heightData->GetHeight(x, z) : 0.0f; }

void Map3D::Release() {
  // Another map may have become current since; its entry must stay.
  if (State().current.get() == this) State().current.reset();
}

void Map3D::OnDestroy() {
  // Expires the token the load callbacks check.
  _alive.reset();
  Release();
  // Frees the callback of a load that was cut short.
  _luaCallback.Dispose();
}

}  // namespace tessera
