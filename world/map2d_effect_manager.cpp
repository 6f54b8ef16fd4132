/*
 * Creates the layer objects for a map's effects and keeps one list of Map2DEffect per layer. The
 * constructor sets up the layers, and each Load call then appends one effect per record, which
 * starts its own loading. Release has to run before the manager goes away, as the destructor
 * leaves the root object in the scene.
 */
#include "world/map2d_effect_manager.h"

#include <string>

namespace tessera {
namespace {

engine::SceneObject* Layer(const char* name, engine::SceneObject* root, float z) {
  auto* layer = engine::SceneObject::Create(name, root);
  // Set as a world position after parenting, so z is the layer's absolute depth.
  layer->transform().set_position({0, 0, z});
  layer->transform().set_localScale(engine::Vector3::one());
  return layer;
}

}  // namespace

Map2DEffectManager::Map2DEffectManager(int mapId, engine::SceneObject* mapRootGo)
    : _mapId(mapId), _mapRootGo(mapRootGo) {
  auto* root = engine::SceneObject::Create("MapEffect" + std::to_string(mapId));
  _mapEffectGo = root;
  _bgEffectGo = Layer("bg", root, BG_Z);
  _fgEffectGo = Layer("fg", root, FG_Z);
  _tfEffectGo = Layer("tf", root, TF_Z);
  // Looked up once. If there is no such object now, effects of this layer get no instance, because
  // OnLoaded stops without a layer.
  _mcEffectGo = engine::SceneObject::Find("MainCamera");
}

Map2DEffectManager::~Map2DEffectManager() = default;

void Map2DEffectManager::Load(engine::SceneObject* layer, const std::vector<GridMapEffectData>& list, EffectList& into) {
  for (const GridMapEffectData& data : list) into.push_back(std::make_unique<Map2DEffect>(layer, data));
}

void Map2DEffectManager::LoadBgEffect(const std::vector<GridMapEffectData>& list) { Load(_bgEffectGo.get(), list, _bgList); }
void Map2DEffectManager::LoadFgEffect(const std::vector<GridMapEffectData>& list) { Load(_fgEffectGo.get(), list, _fgList); }
void Map2DEffectManager::LoadTfEffect(const std::vector<GridMapEffectData>& list) { Load(_tfEffectGo.get(), list, _tfList); }
void Map2DEffectManager::LoadMcEffect(const std::vector<GridMapEffectData>& list) { Load(_mcEffectGo.get(), list, _mcList); }

void Map2DEffectManager::Release() {
  for (EffectList* list : {&_bgList, &_fgList, &_tfList, &_mcList}) {
    // Effects under the main camera are not children of the root, so destroying the root would
    // leave them behind; each one is released first, which also returns its bundle reference.
    for (auto& effect : *list) effect->Release();
    list->clear();
  }
  if (engine::SceneObject* root = _mapEffectGo.get()) engine::SceneObject::Destroy(root);
  _mapEffectGo.reset();
  _bgEffectGo.reset();
  _fgEffectGo.reset();
  _tfEffectGo.reset();
  _mcEffectGo.reset();
  _mapRootGo.reset();
}

}  // namespace tessera
