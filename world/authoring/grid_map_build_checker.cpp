/*
 * Finds the build area under a moving object, tints it and remembers it, and switches which node
 * tags the object's seeker may cross. Update drives the search through AreaAt on each scene root
 * and hands colour changes to Tint. Start must run before the button has an effect, as it provides
 * the seeker.
 */
#include "world/authoring/grid_map_build_checker.h"

#include <functional>

#include "engine/engine.h"
#include "engine/render/layer.h"
#include "engine/render/renderer.h"
#include "engine/scene/transform.h"
#include "world/box_collider.h"

namespace tessera {
namespace {

// The first object below `object` (itself included) on `layer` whose box holds `p`.
engine::SceneObject* AreaAt(engine::SceneObject& object, int layer, engine::Vector3 p) {
  if (object.activeInHierarchy() && engine::GetLayer(object) == layer) {
    for (BoxCollider* box : object.GetComponents<BoxCollider>()) {
      // The box's own z replaces that of `p`, so a difference in depth between object and area
      // does not matter.
      if (box->enabled() && box->Contains({p.x, p.y, box->transform().position().z})) return &object;
    }
  }
  for (const auto& child : object.children()) {
    if (engine::SceneObject* found = AreaAt(*child, layer, p)) return found;
  }
  return nullptr;
}

}  // namespace

void GridMapBuildChecker::Start() {
  PathSeeker* seeker = sceneObject()->GetComponent<PathSeeker>();
  if (!seeker) seeker = sceneObject()->AddComponent<PathSeeker>();
  _seeker = seeker;
  // -3 has every bit set except bit 1, so tag 1 (AstarPathManager::LayerSky) is barred and the
  // others are allowed.
  seeker->seeker.traversableTags = static_cast<pathfinding::TagMask>(-3);
}

// Before Start there is no seeker, and the mask reads as -1, all tags.
int GridMapBuildChecker::tagMask() const {
  return _seeker ? static_cast<int>(_seeker->seeker.traversableTags) : -1;
}

std::string GridMapBuildChecker::ButtonLabel() const { return tagMask() == -1 ? "行走" : "飞行"; }

void GridMapBuildChecker::PressButton() {
  if (PathSeeker* seeker = _seeker.get()) {
    // Toggles between the two masks; any value other than -1 goes to -1 first.
    seeker->seeker.traversableTags = static_cast<pathfinding::TagMask>(tagMask() == -1 ? -3 : -1);
  }
}

void GridMapBuildChecker::Tint(engine::SceneObject* area, engine::Color color) const {
  // The remembered area may be null or destroyed since the last search, so callers need not check.
  if (!engine::IsAlive(area)) return;
  for (engine::Renderer* r : area->GetComponents<engine::Renderer>()) {
    if (auto material = r->material()) material->set_color(color);
  }
}

void GridMapBuildChecker::Update() {
  const engine::Vector3 p = transform().position();
  // `_moved` starts true so that the first frame searches even when the object stands at the
  // initial `_lastPos`. Afterwards a resting object costs no search, and changes to the areas go
  // unnoticed until it moves.
  if (!_moved && p == _lastPos) return;
  _moved = false;
  _lastPos = p;
  const int layer = engine::LayerMask::NameToLayer("GridMapBuild");
  engine::SceneObject* found = nullptr;
  // A negative layer means the name is not known; the search is skipped and the case counts as no
  // area found.
  if (layer >= 0) {
    // A copy: tinting never adds roots, but the scene may change under us.
    const auto roots = engine::Engine::Current().roots();
    for (const auto& root : roots) {
      if ((found = AreaAt(*root, layer, p))) break;
    }
  }
  if (!found) {
    Tint(_area.get(), engine::Color::white());
    _area.reset();
  } else if (found != _area.get()) {
    // Reached only when the area differs from the remembered one, so moving within one area does
    // not set its colour again.
    _area = found;
    Tint(found, {1, 1, 1, 0.5f});
  }
}

}  // namespace tessera
