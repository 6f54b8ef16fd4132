/*
 * Shows one decorative effect of a map, loading its asset the first time it is wanted. The
 * constructor puts a holder object in the layer; a record with an area gets a quad without
 * material whose visibility events call SetShow, and one without is shown at once. SetShow starts
 * the load, OnLoaded hangs the instance under the holder, and later calls switch that instance on
 * and off. Release takes down the holder and gives back the bundle reference.
 */
#include "world/map2d_effect.h"

#include <cmath>
#include <numbers>

#include "assets/resource_manager.h"
#include "engine/bundle/scene_template.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "logging/game_debug.h"
#include "presentation/model_event_handler.h"

namespace tessera {
namespace {

using engine::Quaternion;
using engine::Vector3;

Vector3 ToVector3(const GridMapVector3& v) { return {v.x, v.y, v.z}; }

// Puts `object` where the record says, relative to `layer`.
void Place(engine::SceneObject& object, engine::SceneObject* layer, const GridMapEffectData& data) {
  object.SetParent(layer, false);
  engine::Transform& t = object.transform();
  // The rotation is set in world terms, while scale and position are relative to the layer.
  t.set_rotation(Quaternion::Euler(ToVector3(data.rotation)));
  t.set_localScale(ToVector3(data.scale));
  t.set_localPosition({data.pos.x, data.pos.y, 0});
}

}  // namespace

Map2DEffect::Map2DEffect(engine::SceneObject* effectRoot, GridMapEffectData data)
    : _effectData(std::move(data)), _effectRoot(effectRoot) {
  auto* holder = engine::SceneObject::Create(_effectData.name, effectRoot);
  Place(*holder, effectRoot, _effectData);
  _effectGo = holder;
  if (_effectData.width == 0 || _effectData.height == 0) {
    SetShow(true);
    return;
  }
  // The visibility area: a quad drawn with no material, rotated about z by
  // `rotate` and shifted by `offset`, whose visibility drives SetShow.
  _hasArea = true;
  const float w = _effectData.width / 2, h = _effectData.height / 2;
  const float radians = _effectData.rotate * std::numbers::pi_v<float> / 180.0f;
  const float c = std::cos(radians), s = std::sin(radians);
  std::vector<Vector3> corners;
  // With width 4, height 2 and rotate 90, the corner (-2, 1) turns to (-1, -2) before the offset
  // is added.
  for (const auto& [x, y] : {std::pair{-w, h}, {w, h}, {w, -h}, {-w, -h}}) {
    corners.push_back({x * c - y * s + _effectData.offset.x, x * s + y * c + _effectData.offset.y, 0});
  }
  auto mesh = std::make_shared<engine::Mesh>();
  mesh->set_vertices(std::move(corners));
  mesh->set_triangles({std::begin(triangles), std::end(triangles)});
  mesh->RecalculateBounds();
  holder->AddComponent<engine::MeshFilter>()->set_mesh(mesh);
  holder->AddComponent<engine::MeshRenderer>();
  auto* events = holder->AddComponent<ModelEventHandler>();
  // Both callbacks hold a bare pointer to this effect, so it must keep its address while the
  // holder lives.
  events->visibleAction = [this] { SetShow(true); };
  events->invisibleAction = [this] { SetShow(false); };
}

Map2DEffect::~Map2DEffect() { Release(); }

void Map2DEffect::SetShow(bool isShow) {
  _wantShown = isShow;
  if (engine::SceneObject* shown = _effectShowGo.get()) {
    shown->SetActive(isShow);
    return;
  }
  if (!isShow || _isLoaded) return;
  // Set when the load is requested, so repeated visibility events start one load and a failed one
  // is not repeated.
  _isLoaded = true;
  // Release resets _alive, so a load that finishes afterwards finds the weak pointer expired and
  // does not touch this object.
  std::weak_ptr<int> alive = _alive;
  ResourceManager::LoadAsync(_effectData.name, [this, alive](const std::shared_ptr<engine::Asset>& asset, LoadErrorCode) {
    if (alive.lock()) OnLoaded(asset);
  });
}

void Map2DEffect::OnLoaded(const std::shared_ptr<engine::Asset>& asset) {
  engine::SceneObject* layer = _effectRoot.get();
  engine::SceneObject* holder = _effectGo.get();
  if (!layer || !holder || !asset) return;
  const auto source = std::dynamic_pointer_cast<engine::SceneTemplate>(asset);
  if (!source) {
    GameDebug::LogWarning(_effectData.name + ": an effect must be a scene template");
    return;
  }
  engine::SceneObject* instance = source->Instantiate(nullptr);
  if (!instance) return;
  holder->set_name(instance->name());
  instance->set_name("show");
  Place(*instance, layer, _effectData);
  // Keeps the placement just made against the layer; the holder already carries the same record,
  // so placing under it would apply position and scale twice.
  instance->SetParent(holder, true);
  ResourceManager::AddAssetBundleRef(_effectData.name);
  _holdsBundle = true;
  _effectShowGo = instance;
  // The area may have left the view while the asset loaded.
  instance->SetActive(_wantShown);
}

void Map2DEffect::Release() {
  _alive.reset();
  if (engine::SceneObject* holder = _effectGo.get()) engine::SceneObject::Destroy(holder);
  _effectGo.reset();
  _effectShowGo.reset();
  // The flag lets Release run again, as the destructor does, without giving the reference back
  // twice.
  if (_holdsBundle) ResourceManager::DelAssetBundleRef(_effectData.name);
  _holdsBundle = false;
}

}  // namespace tessera
