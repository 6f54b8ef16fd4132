#pragma once
// Map2DEffectManager: a 2D map's effects in four layers. The root object
// "MapEffect{mapId}" (top level) holds the layers "bg" (z = 90, just in
// front of the ground at 100), "fg" (z = 0, in front of the characters) and
// "tf" (z = 100, transfer markers); the fourth layer is the scene object
// "MainCamera", so its effects move with the camera. Created and released
// by the map. Main thread only.

#include <memory>
#include <vector>

#include "engine/scene/scene_object.h"
#include "world/map2d_effect.h"

namespace tessera {

class Map2DEffectManager {
 public:
  static constexpr float BG_Z = 90;
  static constexpr float FG_Z = 0;
  static constexpr float TF_Z = 100;

  Map2DEffectManager(int mapId, engine::SceneObject* mapRootGo);
  ~Map2DEffectManager();
  Map2DEffectManager(const Map2DEffectManager&) = delete;
  Map2DEffectManager& operator=(const Map2DEffectManager&) = delete;

  void LoadBgEffect(const std::vector<GridMapEffectData>& list);
  void LoadFgEffect(const std::vector<GridMapEffectData>& list);
  void LoadTfEffect(const std::vector<GridMapEffectData>& list);
  void LoadMcEffect(const std::vector<GridMapEffectData>& list);

  engine::SceneObject* GetTransferEffectParent() const { return _tfEffectGo.get(); }
  // Releases every effect and destroys the root.
  void Release();

  int mapId() const { return _mapId; }
  engine::SceneObject* mapEffectGo() const { return _mapEffectGo.get(); }
  engine::SceneObject* bgEffectGo() const { return _bgEffectGo.get(); }
  engine::SceneObject* fgEffectGo() const { return _fgEffectGo.get(); }
  engine::SceneObject* mcEffectGo() const { return _mcEffectGo.get(); }
  using EffectList = std::vector<std::unique_ptr<Map2DEffect>>;
  const EffectList& bgList() const { return _bgList; }
  const EffectList& fgList() const { return _fgList; }
  const EffectList& tfList() const { return _tfList; }
  const EffectList& mcList() const { return _mcList; }

 private:
  static void Load(engine::SceneObject* layer, const std::vector<GridMapEffectData>& list, EffectList& into);

  int _mapId;
  engine::Ref<engine::SceneObject> _mapRootGo;
  engine::Ref<engine::SceneObject> _mapEffectGo;
  engine::Ref<engine::SceneObject> _bgEffectGo, _fgEffectGo, _tfEffectGo, _mcEffectGo;
  EffectList _bgList, _fgList, _tfList, _mcList;
};

}  // namespace tessera
