#pragma once
// Map3D: one 3D map on its scene object: its configuration, the terrain
// height table, the walkable grid of the path service, the map's model and
// its light set (lightmaps, per-mesh placement, ambient light and fog). The
// ground plane is x-z, y is height. It answers the 3D walkers' ground
// questions: the grid cell of a point, walkable cells and straight lines,
// and the terrain height.
//
// Files of map n with light set k (through the resource facade):
// "Map3d/{n}/map3d_config_{n}.bytes", "Map3d/{n}/map3d_height_{n}.bytes",
// "Map3d/{n}/map3d_nav_{n}.bytes", the model template
// "Map3d/{n}/map3d_{n}.prefab" and the light-set template
// "Map3d/{n}/lightmap_{n}_{k}.prefab" (carrying a Map3DLightmapData). A
// missing configuration writes "加载<path>错误" to the engine's error log;
// missing navigation data "地图加载错误 <path>" (the grid values stay as they
// were); a missing height table gives heights 0; a missing model or light
// set still completes the load. The map asked to load last is CurrentMap.
// Main thread only.

#include <optional>

#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "lua/script_function.h"
#include "world/map3d_height_data.h"

namespace tessera {

class Map3D : public engine::Component {
 public:
  static Map3D* CurrentMap();

  int mapid = 0;
  int lightmapid = 0;
  int xGrid = 0;
  int yGrid = 0;
  float graphSize = 0;
  engine::Vector2 offset{};  // added to a point's x and z before dividing by graphSize
  bool loadModelDone = false;
  bool loadLightmapDone = false;

  const Map3DConfig* mapConfig() const { return _mapConfig ? &*_mapConfig : nullptr; }
  const Map3DHeightData* heightData() const { return _heightData ? &*_heightData : nullptr; }
  engine::Transform* modelTrans() const { return _modelTrans.get(); }

  // Becomes current, loads the configuration (and with `loadnav` the height
  // table and the grid), then the model, then the light set, each awaited
  // frame by frame; then calls `callback` with 100.
  void LoadAsync(int mapid, int lightmapid, bool loadnav, lua::ScriptFunction callback);
  // Becomes current, loads the configuration (and the height table and grid
  // with `loadnav`) at once, then starts loading the light set for the
  // model this component already has. Loads no model.
  void LoadData(int mapid, int lightmapid, bool loadnav);

  engine::Vector3 World2GridPos(engine::Vector3 pos) const;
  bool IsWalkable(int x, int y) const;
  bool IsLinePath(engine::Vector3 startPos, engine::Vector3 endPos) const;
  float GetHeight(float x, float z) const;
  // Stops being CurrentMap.
  void Release();

  void OnDestroy() override;

 private:
  engine::Routine LoadRoutine(bool loadnav);
  void LoadConfig();
  void LoadHeight();
  void LoadNav();
  void StartModelLoad();
  void StartLightmapLoad();

  std::optional<Map3DConfig> _mapConfig;
  std::optional<Map3DHeightData> _heightData;
  engine::Ref<engine::Transform> _modelTrans;
  lua::ScriptFunction _luaCallback;
  RoutineId _loadRoutine = 0;
  std::shared_ptr<int> _alive = std::make_shared<int>(0);  // load callbacks check it
};

}  // namespace tessera
