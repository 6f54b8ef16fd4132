/*
 * Streams the tiles of one picture map around a viewpoint and answers ground questions about it.
 * Load and LoadAsync both go through LoadAll, which reads the configuration, hands the navigation
 * graphs to the active path service, fills the tiles in view and starts the effects. From then on
 * CallLateUpdate, called with the camera's position, drops tiles that left the view and loads
 * those that came in. Ground queries go through CellFlags to the service's first grid, so they
 * depend on which graphs it holds at that moment. The current map and half view are shared per
 * engine.
 */
#include "world/map2d.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "assets/resource_manager.h"
#include "engine/bundle/text_asset.h"
#include "engine/core/per_engine.h"
#include "engine/scene/scene_object.h"
#include "logging/game_debug.h"
#include "pathfinding/graph_serializer.h"
#include "world/astar_path.h"
#include "world/box_collider.h"
#include "world/map2d_effect_manager.h"
#include "world/map2d_tile.h"
#include "world/map_asset_paths.h"
#include "world/walker_math.h"

namespace tessera {
namespace {

using engine::Vector2;
using engine::Vector3;
using world_math::TruncCell;
namespace NodeFlags = pathfinding::NodeFlags;

constexpr float TILE_UNITS = Map2D::gridPixel / 100.0f;  // 2.56
// Tiles are placed by their centres, so the map's object sits half a tile in from the world origin
// and tile (0, 0) starts at x = 0.
constexpr Vector3 MAP_ORIGIN{TILE_UNITS / 2, TILE_UNITS / 2, 100.0f};

struct Shared {
  engine::Ref<Map2D> current;
  float halfHeight = 5;
  float halfWidth = 5;
};
Shared& State() { return engine::PerEngine<Shared>(); }

void LoadError(const std::string& path, const std::string& why) {
  GameDebug::LogError("加载" + path + "错误");
  if (!why.empty()) GameDebug::LogWarning(path + ": " + why);
}

void NavigationError(const std::string& path, const std::string& why) {
  GameDebug::LogError("地图加载错误 " + path);
  if (!why.empty()) GameDebug::LogWarning(path + ": " + why);
}

// Tile index of a world coordinate, rounded down or up; clamped far outside.
int TileIndex(float coordinate, bool up) {
  // With 256-pixel tiles, 5 units give 500 / 256 = 1.95, so tile 1 rounded down or 2 rounded up.
  // The clamp keeps the value within what an int can hold before the cast.
  const double t = static_cast<double>(coordinate) * 100.0 / Map2D::gridPixel;
  const double r = up ? std::ceil(t) : std::floor(t);
  return static_cast<int>(std::clamp(r, -1e6, 1e6));
}

}  // namespace

Map2D* Map2D::CurrentMap() { return State().current.get(); }
float Map2D::cameraHalfHeight() { return State().halfHeight; }
float Map2D::cameraHalfWidth() { return State().halfWidth; }
void Map2D::SetCameraHalfView(float halfWidth, float halfHeight) {
  State().halfWidth = halfWidth;
  State().halfHeight = halfHeight;
}

Map2D::Map2D() = default;
Map2D::~Map2D() = default;

void Map2D::LoadAsync(int mapid, Vector3 pos, lua::ScriptFunction callback) {
  mapId = mapid;
  navId = mapid;
  _luaCallback = std::move(callback);
  if (_loadRoutine != 0) StopRoutine(_loadRoutine);
  _loadRoutine = StartRoutine(LoadRoutine(pos));
}

engine::Routine Map2D::LoadRoutine(Vector3 pos) {
  LoadAll(pos);
  co_await engine::NextFrame{};
  // Cleared before the callback runs, so a callback that starts another LoadAsync does not stop
  // the routine it is running in.
  _loadRoutine = 0;
  if (_luaCallback) _luaCallback.Call();
}

void Map2D::Load(int mapid, int navid, Vector3 pos) {
  mapId = mapid;
  navId = navid;
  LoadAll(pos);
}

void Map2D::LoadAll(Vector3 pos) {
  // The order matters: the configuration sets the tile counts and sizes that the collider in
  // LoadMapNav, the tile window in EntryLoad and the effects need. A failed step does not stop the
  // later ones; with no configuration the tile counts stay 0 and the window comes out empty.
  LoadMapConfig();
  LoadMapNav();
  EntryLoad(pos);
  LoadMapEffect();
  initDone = true;
  State().current = this;
}

void Map2D::LoadMapConfig() {
  if (_isLoadMapConfig) return;
  // Set before reading, so a failed load is not tried again.
  _isLoadMapConfig = true;
  const std::string path = map_paths::Map2DConfig(mapId);
  const std::shared_ptr<engine::Asset> asset = ResourceManager::Load(path);
  if (!asset) return LoadError(path, "");
  const auto text = std::dynamic_pointer_cast<engine::TextAsset>(asset);
  if (!text) return LoadError(path, "not a text asset");
  auto parsed = GridMapConfig::Parse(text->text());
  ResourceManager::UnloadAsset(text.get());
  if (!parsed) return LoadError(path, parsed.ErrorMessage());
  _mapConfig = std::move(parsed).Value();
  xTile = _mapConfig->xTile;
  yTile = _mapConfig->yTile;
  width = static_cast<float>(xTile * gridPixel) / 100.0f;
  height = static_cast<float>(yTile * gridPixel) / 100.0f;
  // One flat array, a column at a time: tile (i, j) is at i * yTile + j, so with yTile = 4 tile
  // (2, 1) is entry 9.
  _tiles.assign(static_cast<std::size_t>(xTile) * static_cast<std::size_t>(yTile), nullptr);
}

void Map2D::LoadMapNav() {
  if (_isLoadMapNav) return;
  _isLoadMapNav = true;
  const std::string path = map_paths::Map2DNavigation(navId);
  const auto text = std::dynamic_pointer_cast<engine::TextAsset>(ResourceManager::Load(path));
  if (!text) return NavigationError(path, "");
  AstarPath* astar = AstarPath::active();
  if (!astar) return NavigationError(path, "no path service");
  auto graphs = pathfinding::GraphSerializer::Load(std::as_bytes(text->bytes()));
  ResourceManager::UnloadAsset(text.get());
  if (!graphs) return NavigationError(path, graphs.ErrorMessage());
  // Checked before SetGraphs, so a file without a grid leaves the service's present graphs in
  // place.
  if (!graphs.Value().FirstGrid()) return NavigationError(path, "no grid graph");
  astar->service().SetGraphs(std::move(graphs).Value());
  const pathfinding::GridGraph* grid = astar->service().Graphs().FirstGrid();
  xGrid = grid->Width();
  yGrid = grid->Depth();
  graphSize = grid->NodeSize();
  transform().set_position(MAP_ORIGIN);
  // Covers the whole map in world coordinates, for touch hits.
  auto* collider = sceneObject()->AddComponent<BoxCollider>();
  collider->size = {width, height, 0};
  // Relative to the map's object, which is itself half a tile in: 10 tiles are 25.6 wide, giving
  // 12.8 - 1.28 = 11.52.
  collider->center = {width / 2 - TILE_UNITS / 2, height / 2 - TILE_UNITS / 2, 0};
}

void Map2D::LoadMapEffect() {
  if (_isLoadMapEffect) return;
  _isLoadMapEffect = true;
  _effectManager = std::make_unique<Map2DEffectManager>(mapId, sceneObject());
  if (!_mapConfig) return;
  _effectManager->LoadBgEffect(_mapConfig->bgEffectList);
  _effectManager->LoadFgEffect(_mapConfig->fgEffectList);
  _effectManager->LoadTfEffect(_mapConfig->tfEffectList);
  _effectManager->LoadMcEffect(_mapConfig->mcEffectList);
}

Map2D::Window Map2D::TileWindow(float px, float py, float ratio, bool ceilLast) const {
  // Both ends of a window are inclusive, so a last index of -1 makes an empty one. With px = 5, a
  // half width of 5 and ratio 1 the right edge is 10 / 2.56 = 3.9: column 3, or 4 with ceilLast,
  // before the limit of xTile - 1.
  if (!std::isfinite(px) || !std::isfinite(py)) return {0, -1, 0, -1};
  const float hw = State().halfWidth * ratio, hh = State().halfHeight * ratio;
  return {std::max(TileIndex(px - hw, false), 0), std::min(TileIndex(px + hw, ceilLast), xTile - 1),
          std::max(TileIndex(py - hh, false), 0), std::min(TileIndex(py + hh, ceilLast), yTile - 1)};
}

void Map2D::EntryLoad(Vector3 pos) {
  const Window w = TileWindow(pos.x, pos.y, 1.0f, true);
  for (int i = w.firstColumn; i <= w.lastColumn; ++i) {
    for (int j = w.firstRow; j <= w.lastRow; ++j) LoadOneTile(i, j);
  }
}

void Map2D::LoadOneTile(int i, int j) {
  std::shared_ptr<Map2DTile>& slot = Slot(i, j);
  if (!slot) {
    slot = Map2DTile::Get();
    engine::SceneObject* go = slot->sceneObject();
    go->set_name(std::to_string(i) + "_" + std::to_string(j));
    go->SetParent(sceneObject(), false);
    engine::Transform& t = go->transform();
    t.set_localRotation(engine::Quaternion::identity());
    t.set_localScale({TILE_UNITS, TILE_UNITS, TILE_UNITS});
    t.set_localPosition({TILE_UNITS * i, TILE_UNITS * j, 0});
  }
  const auto texture =
      std::dynamic_pointer_cast<engine::Texture2D>(ResourceManager::Load(map_paths::Map2DTile(mapId, i, j)));
  // The slot stays taken without a picture, so the streaming pass does not ask for the missing
  // file again until the tile has been dropped.
  if (!texture) return;
  texture->set_wrapMode(engine::TextureWrapMode::Clamp);
  slot->SetTexture(texture);
}

void Map2D::CallLateUpdate(Vector3 pos, bool loadAll) {
  if (!initDone) return;
  ++curFrame;
  // Unloading uses a wider window than loading, so tiles near the edge do
  // not come and go as the camera moves to and fro; one per column per pass.
  const Window keep = TileWindow(pos.x, pos.y, 1.3f, false);
  for (int i = 0; i < xTile; ++i) {
    for (int j = 0; j < yTile; ++j) {
      std::shared_ptr<Map2DTile>& slot = Slot(i, j);
      if (!slot || keep.Contains(i, j)) continue;
      slot->Recycle();
      slot.reset();
      break;
    }
  }
  // With loadAll every missing tile in view is loaded in this pass; otherwise the window is 1.2
  // times as large and one tile is loaded per call, which spreads the work over several calls.
  const Window load = TileWindow(pos.x, pos.y, loadAll ? 1.0f : 1.2f, false);
  for (int i = load.firstColumn; i <= load.lastColumn; ++i) {
    for (int j = load.firstRow; j <= load.lastRow; ++j) {
      if (Slot(i, j)) continue;
      LoadOneTile(i, j);
      if (!loadAll) return;
    }
  }
}

const std::vector<GridMapTransferData>* Map2D::GetTransferList() const {
  return _mapConfig ? &_mapConfig->transferList : nullptr;
}

int Map2D::GetPos2Transfer(Vector2 pos) const {
  if (!_mapConfig) return 0;
  for (const GridMapTransferData& t : _mapConfig->transferList) {
    const float hw = t.size.x / 2, hh = t.size.y / 2;
    if (pos.x >= t.pos.x - hw && pos.x <= t.pos.x + hw && pos.y >= t.pos.y - hh && pos.y <= t.pos.y + hh) return t.idx;
  }
  return 0;
}

engine::SceneObject* Map2D::GetTransferEffectParent() const {
  return _effectManager ? _effectManager->GetTransferEffectParent() : nullptr;
}

const pathfinding::GridGraph* Map2D::Grid() const {
  AstarPath* astar = AstarPath::active();
  return astar ? astar->service().Graphs().FirstGrid() : nullptr;
}

std::optional<std::uint32_t> Map2D::CellFlags(int x, int y) const {
  if (x < 0 || x >= xGrid || y < 0 || y >= yGrid) return std::nullopt;
  const pathfinding::GridGraph* grid = Grid();
  // The service may by now hold another map's graphs, so the index is checked against its node
  // count as well as this map's size; long long keeps the product from overflowing.
  const long long index = x + static_cast<long long>(y) * xGrid;
  if (!grid || index >= grid->NodeCount()) return std::nullopt;
  return grid->Flags(static_cast<int>(index));
}

Vector2 Map2D::World2GridPos(Vector2 pos) const {
  // Written this way the test also turns away NaN, and a graphSize of 0 before navigation is
  // loaded yields cell (0, 0) rather than a division by zero.
  if (!(graphSize > 0)) return {};
  return {std::trunc(pos.x / graphSize), std::trunc(pos.y / graphSize)};
}

bool Map2D::IsWalkable(int x, int y) const {
  const auto flags = CellFlags(x, y);
  // Sky cells are walkable with tag 1, so the tag test keeps ground walkers out of them.
  return flags && NodeFlags::Walkable(*flags) && NodeFlags::Tag(*flags) == 0;
}

bool Map2D::IsWalkable(float fx, float fy) const {
  return IsWalkable(TruncCell(fx, graphSize), TruncCell(fy, graphSize));
}

bool Map2D::IsTransparent(float fx, float fy) const {
  const auto flags = CellFlags(TruncCell(fx, graphSize), TruncCell(fy, graphSize));
  return flags && NodeFlags::Transparent(*flags);
}

bool Map2D::IsLinePath(Vector3 startPos, Vector3 endPos) const {
  const int sx = TruncCell(startPos.x, graphSize), sy = TruncCell(startPos.y, graphSize);
  const int ex = TruncCell(endPos.x, graphSize), ey = TruncCell(endPos.y, graphSize);
  // The end cell is always tested: outside the grid the answer is known,
  // and the walk below stays within a grid's length.
  if (!IsWalkable(ex, ey) || sx < -xGrid || sx > 2 * xGrid || sy < -yGrid || sy > 2 * yGrid) return false;
  const Vector2 cs{static_cast<float>(sx), static_cast<float>(sy)};
  const Vector2 ce{static_cast<float>(ex), static_cast<float>(ey)};
  // One sample per whole unit of length, at least one so that equal cells are still tested. From
  // (0, 0) to (4, 2) the length 4.47 gives 4 samples: (1, 0), (2, 1), (3, 1), (4, 2).
  const int count = std::max(static_cast<int>((ce - cs).Magnitude()), 1);
  for (int k = 1; k <= count; ++k) {
    const Vector2 p = cs + (ce - cs) * (static_cast<float>(k) / static_cast<float>(count));
    if (!IsWalkable(static_cast<int>(p.x), static_cast<int>(p.y))) return false;
  }
  return true;
}

void Map2D::Release() {
  // Recycled before the object is destroyed, since the tiles are its children.
  for (std::shared_ptr<Map2DTile>& slot : _tiles) {
    if (slot) slot->Recycle();
  }
  _tiles.clear();
  if (_effectManager) _effectManager->Release();
  _effectManager.reset();
  if (State().current.get() == this) State().current.reset();
  if (engine::SceneObject* go = sceneObject(); engine::IsAlive(go)) engine::SceneObject::Destroy(go);
  // StreamTiles reads this before calling CallLateUpdate, which would index the emptied _tiles by
  // tile counts that Release leaves unchanged.
  isReleased = true;
}

void Map2D::OnDestroy() {
  // Destroyed without Release (its scene ended): its tiles go with it, the
  // effects' root (a separate object) is taken down here.
  if (State().current.get() == this) State().current.reset();
  if (_effectManager) _effectManager->Release();
  _effectManager.reset();
  _luaCallback.Dispose();
}

void Map2D::PrintMapData() const {
  const pathfinding::GridGraph* grid = Grid();
  const int count = grid ? grid->NodeCount() : 0;
  GameDebug::Log("length " + std::to_string(count) + " " + std::to_string(xGrid) + " " + std::to_string(yGrid));
  std::string text;
  // Top row first, so the text reads the same way up as the map.
  for (int y = yGrid - 1; y >= 0; --y) {
    for (int x = 0; x < xGrid; ++x) {
      const auto flags = CellFlags(x, y);
      text += flags && NodeFlags::Transparent(*flags) ? '1' : '0';
    }
    text += '\n';
  }
  GameDebug::Log(text);
}

const Map2DTile* Map2D::tile(int i, int j) const {
  if (i < 0 || j < 0 || i >= xTile || j >= yTile || _tiles.empty()) return nullptr;
  return _tiles[static_cast<std::size_t>(i * yTile + j)].get();
}

int Map2D::loadedTileCount() const {
  return static_cast<int>(std::count_if(_tiles.begin(), _tiles.end(), [](const auto& t) { return t != nullptr; }));
}

}  // namespace tessera
