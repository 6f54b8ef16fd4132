/*
 * Moves the map camera towards its target and has the map stream tiles around the new position.
 * Awake makes the component the engine's instance and raises the work mark; Pump then runs
 * CallLateUpdate for that instance. SetCurMap and UpdateCameraSize set the range the centre may
 * take, and both the jump in SyncTargetPos and the gradual step keep to it.
 */
#include "world/map2d_camera.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/core/per_engine.h"
#include "world/walker_math.h"

namespace tessera {
namespace {

struct Shared {
  engine::Ref<Map2DCamera> instance;
};
Shared& State() { return engine::PerEngine<Shared>(); }

}  // namespace

Map2DCamera* Map2DCamera::Instance() { return State().instance.get(); }

void Map2DCamera::Pump() {
  if (Map2DCamera* camera = Instance()) {
    camera->CallLateUpdate();
  } else {
    work.LowerIfIdle([] { return Instance() == nullptr; });
  }
}

void Map2DCamera::Awake() {
  State().instance = this;
  work.Raise();
  _cacheTrans = &transform();
  lastCachePos = transform().localPosition();
  _camera = sceneObject()->GetComponent<engine::Camera>();
}

void Map2DCamera::Follow(engine::Transform* t) {
  _target = t;
  followTarget = true;
  SyncTargetPos();
}

void Map2DCamera::StreamTiles() {
  Map2D* map = _curMap.get();
  if (map && !map->isReleased && _cacheTrans) map->CallLateUpdate(_cacheTrans->position(), true);
}

void Map2DCamera::SyncTargetPos() {
  engine::Transform* target = _target.get();
  engine::Transform* own = _cacheTrans.get();
  if (!target || !own) return;
  lastCachePos = own->localPosition();
  const engine::Vector3 p = target->position() + offset;
  // When the map is narrower than the view, xMax falls below xMin; std::max keeps the bounds in
  // order, as std::clamp requires, and the camera stays at xMin.
  own->set_localPosition({std::clamp(p.x, xMin, std::max(xMin, xMax)), std::clamp(p.y, yMin, std::max(yMin, yMax)),
                          own->localPosition().z});
  StreamTiles();
}

void Map2DCamera::CallLateUpdate() {
  engine::Transform* target = _target.get();
  engine::Transform* own = _cacheTrans.get();
  if (!target || !followTarget || !own) return;
  const float dt = engine::Engine::Current().time().deltaTime();
  float ramp = 1;
  if (isMoving) {
    passTime += dt;
    // With speedUpTime 0.1 and passTime 0.02 the ramp is 0.2, so at damping 30 a 0.02-second frame
    // moves at most 0.2 * 0.02 * 30 = 0.12 units.
    ramp = speedUpTime > 0 ? std::min(passTime / speedUpTime, 1.0f) : 1.0f;
    const engine::Vector3 here = own->localPosition(), there = target->position();
    const float dx = here.x - there.x, dy = here.y - there.y;
    // Squared distance: within 0.1 units the camera rests and the ramp time starts over.
    if (dx * dx + dy * dy < 0.01f) {
      isMoving = false;
      passTime = 0;
      return;
    }
  } else {
    isMoving = true;
  }
  lastCachePos = own->localPosition();
  const engine::Vector2 c{lastCachePos.x, lastCachePos.y};
  const engine::Vector3 goal = target->position() + offset;
  const engine::Vector2 d{goal.x, goal.y};
  engine::Vector2 n = isSmooth ? world_math::MoveTowards(c, d, ramp * dt * damping) : d;
  n.x = std::clamp(n.x, xMin, std::max(xMin, xMax));
  n.y = std::clamp(n.y, yMin, std::max(yMin, yMax));
  if ((n - c).Magnitude() > 0.001f) {
    own->set_localPosition({n.x, n.y, lastCachePos.z});
    StreamTiles();
  }
}

void Map2DCamera::SetCurMap(Map2D* map) {
  _curMap = map;
  UpdateCameraSize();
}

void Map2DCamera::UpdateCameraSize() {
  if (!_camera) _camera = sceneObject()->GetComponent<engine::Camera>();
  if (engine::Camera* camera = _camera.get()) {
    const float h = camera->orthographicSize(), w = h * camera->aspect();
    if (Map2D* map = _curMap.get()) {
      // A size of 5 at aspect 1.6 gives w = 8; on a map 25.6 wide the centre may run from 8 to
      // 17.6.
      xMin = w;
      xMax = map->width - w;
      yMin = h;
      yMax = map->height - h;
    }
    // Published before SyncTargetPos, whose tile pass sizes its window by it.
    Map2D::SetCameraHalfView(w, h);
  }
  SyncTargetPos();
}

void Map2DCamera::Reset() {
  // Must come before _target is cleared, as the jump needs it.
  if (_cacheTrans) SyncTargetPos();
  followTarget = false;
  _target.reset();
}

}  // namespace tessera
