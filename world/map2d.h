#pragma once
// Map2D: one 2D map on its scene object: the picture cut into 256-pixel
// tiles streamed in and out around the camera, the walkable grid of the
// path service (transparency and tags per cell), the transfer points and
// the map's effects.
//
// Coordinates: world units of 100 pixels; the map lies at z = 100 with its
// lower-left corner at the world origin (its object at (1.28, 1.28, 100)),
// tile (i, j) covering x in [2.56 i, 2.56 (i + 1)) and y in [2.56 j,
// 2.56 (j + 1)). A point (x, y) is in grid cell (truncate(x / graphSize),
// truncate(y / graphSize)), node index x + y * xGrid.
//
// Loading (Load, or the LoadAsync routine) reads through the resource
// facade: the configuration ("Map2d/ConfigData/se_config_{mapId}.bytes"),
// the navigation file ("Map2d/ConfigData/nav_{navId}.bytes", which
// replaces the path service's graphs), the tiles around a point and the
// effects; each step runs once in the component's life. A missing or
// damaged configuration writes "加载<path>错误" to the engine's error log
// (the map then has no tiles or effects); missing or damaged navigation
// data writes "地图加载错误 <path>" and leaves the service's graphs as they
// were. The most recently loaded map is CurrentMap.
//
// Ground queries read the first grid of the active path service and answer
// false outside the grid. Main thread only.

#include <memory>
#include <optional>
#include <vector>

#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "lua/script_function.h"
#include "pathfinding/grid_graph.h"
#include "world/grid_map_config.h"

namespace tessera {

class Map2DEffectManager;
class Map2DTile;

class Map2D : public engine::Component {
 public:
  static constexpr int gridPixel = 256;

  // The most recently loaded map, or null.
  static Map2D* CurrentMap();
  // The map camera's half view, world units (5 and 5 until a camera says).
  static float cameraHalfHeight();
  static float cameraHalfWidth();
  static void SetCameraHalfView(float halfWidth, float halfHeight);

  Map2D();
  ~Map2D() override;

  int mapId = 0;
  int navId = 0;
  float width = 0;   // xTile * 2.56
  float height = 0;  // yTile * 2.56
  int xTile = 0;
  int yTile = 0;
  int xGrid = 0;
  int yGrid = 0;
  float graphSize = 0;
  int curFrame = 0;
  bool initDone = false;
  bool isReleased = false;

  const GridMapConfig* mapConfig() const { return _mapConfig ? &*_mapConfig : nullptr; }
  Map2DEffectManager* effectManager() const { return _effectManager.get(); }

  // Loads map `mapid` (navigation `mapid`) around `pos`: everything in this
  // frame, then `callback` (no arguments) one frame later. Replaces the
  // callback and any running load.
  void LoadAsync(int mapid, engine::Vector3 pos, lua::ScriptFunction callback);
  // Loads at once, without a callback.
  void Load(int mapid, int navid, engine::Vector3 pos);

  // The configuration's transfer points, or null without one.
  const std::vector<GridMapTransferData>* GetTransferList() const;
  // idx of the first transfer rectangle holding `pos` (edges included), or 0.
  int GetPos2Transfer(engine::Vector2 pos) const;
  // Where scripts put their transfer markers (the effects' "tf" layer).
  engine::SceneObject* GetTransferEffectParent() const;

  engine::Vector2 World2GridPos(engine::Vector2 pos) const;
  // Walkable ground (walkable and tag 0) at a cell or a world point.
  bool IsWalkable(int x, int y) const;
  bool IsWalkable(float fx, float fy) const;
  bool IsTransparent(float fx, float fy) const;
  // Every cell from the start's (exclusive) to the end's (inclusive) along
  // the straight line is walkable ground.
  bool IsLinePath(engine::Vector3 startPos, engine::Vector3 endPos) const;

  // One tile-streaming pass around `pos` (the map camera calls it).
  void CallLateUpdate(engine::Vector3 pos, bool loadAll);
  // Recycles the tiles, releases the effects, stops being CurrentMap and
  // destroys the map's object.
  void Release();
  // Writes the transparency grid to the engine's log.
  void PrintMapData() const;

  // Tiles shown now (for the camera's callers and tests).
  const Map2DTile* tile(int i, int j) const;
  int loadedTileCount() const;

  void OnDestroy() override;

 private:
  struct Window {
    int firstColumn, lastColumn, firstRow, lastRow;
    bool Contains(int i, int j) const { return i >= firstColumn && i <= lastColumn && j >= firstRow && j <= lastRow; }
  };

  engine::Routine LoadRoutine(engine::Vector3 pos);
  // Configuration, navigation, the tiles around `pos`, effects; then current.
  void LoadAll(engine::Vector3 pos);
  void LoadMapConfig();
  void LoadMapNav();
  void LoadMapEffect();
  void EntryLoad(engine::Vector3 pos);
  void LoadOneTile(int i, int j);
  Window TileWindow(float px, float py, float ratio, bool ceilLast) const;
  std::shared_ptr<Map2DTile>& Slot(int i, int j) { return _tiles[static_cast<std::size_t>(i * yTile + j)]; }
  const pathfinding::GridGraph* Grid() const;
  // Flags of a cell of this map's grid, or nullopt outside it.
  std::optional<std::uint32_t> CellFlags(int x, int y) const;

  std::optional<GridMapConfig> _mapConfig;
  std::unique_ptr<Map2DEffectManager> _effectManager;
  std::vector<std::shared_ptr<Map2DTile>> _tiles;  // [xTile][yTile], null when not shown
  lua::ScriptFunction _luaCallback;
  RoutineId _loadRoutine = 0;
  bool _isLoadMapConfig = false;
  bool _isLoadMapNav = false;
  bool _isLoadMapEffect = false;
};

}  // namespace tessera
