/*
 * Steps a character along its path on the flat x-z plane and adds the height change separately.
 * WalkTo supplies the path, either as one straight point or through the path service; Update then
 * asks GetNextPos for a step and hands it to Move, or ends the walk when the step is zero.
 * TrailPoints gives the base class the flattened positions it needs to trail a leader.
 */
#include "world/map3d_walker.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "world/map2d.h"
#include "world/walker_math.h"

namespace tessera {
namespace {

using engine::Vector3;

// Dropping y keeps height differences out of the waypoint distances, so a slope does not slow the
// walk or delay arrival.
Vector3 Ground(Vector3 v) { return {v.x, 0, v.z}; }

void CollectRenderers(const engine::SceneObject& object, std::vector<engine::Ref<engine::Renderer>>& out) {
  for (engine::Renderer* r : object.GetComponents<engine::Renderer>()) {
    const bool mesh = dynamic_cast<engine::MeshRenderer*>(r) || dynamic_cast<engine::SkinnedMeshRenderer*>(r);
    if (mesh && r->sharedMaterial()) out.emplace_back(r);
  }
  for (const auto& child : object.children()) CollectRenderers(*child, out);
}

}  // namespace

void Map3DWalker::WalkTo(float x, float z, bool useLine) {
  // The old path goes first, so the character stops at once and stays idle until a requested path
  // arrives.
  ClearPath();
  const Vector3 position = Moved()->position();
  const Vector3 target{x, 0, z};
  Map3D* map = Map3D::CurrentMap();
  // The line test counts only if the current map is the one the character stands on; otherwise the
  // path service decides.
  if (useLine && map && map->mapid == onMapID && map->IsLinePath(position, target)) {
    WalkStraight(target);
    return;
  }
  RequestPath(position, target);
}

void Map3DWalker::SetTransparent(float value) {
  // Opacity starts at 1, so the renderers are not collected until the first call with another
  // value.
  if (!engine::IsAlive(sceneObject()) || value == _alpha) return;
  _alpha = value;
  if (!_renderersCollected) {
    _renderersCollected = true;
    CollectRenderers(*sceneObject(), _rendererList);
  }
  for (const auto& ref : _rendererList) {
    if (engine::Renderer* r = ref.get()) {
      if (auto material = r->material()) material->SetColor("_ColorAlpha", {1, 1, 1, value});
    }
  }
}

Vector3 Map3DWalker::GetNextPos(float dt) {
  float speed = moveSpeed * dt;
  if (followWalker()) speed *= followRate;
  const Vector3 position = Moved()->position();
  if (!HasPath()) return {};
  const Vector3 h = PathStep(Ground(position), speed, &Ground);
  Map3D* map = Map3D::CurrentMap();
  const Vector3 next = Ground(position) + h;
  // Height is sampled where the step ends, not where it starts; without a map the ground is 0.
  const float ground = map ? map->GetHeight(next.x, next.z) : 0.0f;
  // The limit is per call and does not scale with dt: with ground 1.0 above the character, the
  // default climbSpeed raises it by 0.015 this frame.
  const float dy = std::clamp(ground - position.y, -climbSpeed, climbSpeed);
  return {h.x, dy, h.z};
}

void Map3DWalker::Move(Vector3 step, float dt) {
  engine::Transform* moved = Moved();
  moved->set_position(moved->position() + step);
  // Tiny steps move the character but do not turn it, since their direction is unreliable. The
  // bound is on the squared length, so it lies near 0.0032 units.
  if (step.SqrMagnitude() < 0.00001f) return;
  float pitch = 0;
  if (rotateY) {
    // The slope is measured against the larger ground component. For a step of x 0.03, z 0.01 and
    // climbTan 0.3 the limit is 0.009, so a climb of 0.015 is pitched as 0.009.
    const float limit = std::max(std::abs(step.x), std::abs(step.z)) * climbTan;
    pitch = std::clamp(step.y, -limit, limit);
  }
  engine::Transform* model = Turned();
  const engine::Quaternion wanted = world_math::LookRotation({step.x, pitch, step.z});
  const engine::Quaternion from = keepFacingCamera ? _heading : model->localRotation();
  // At rotateSpeed 10 and dt 0.02 the factor is 0.2, so each frame covers a fifth of the remaining
  // turn and the model eases in.
  const engine::Quaternion q = world_math::Slerp(from, wanted, rotateSpeed * dt);
  if (keepFacingCamera) {
    _heading = q;
  } else {
    model->set_localRotation(q);
  }
}

MapWalkerBase::Trail Map3DWalker::TrailPoints(const MapWalkerBase& leader) const {
  // The cast relies on the leader being a Map3DWalker, which Follow ensures by its parameter type.
  const auto& other = static_cast<const Map3DWalker&>(leader);
  const Vector3 target = Ground(other.Moved()->position());
  const Vector3 f = world_math::Forward(other.keepFacingCamera ? other._heading : other.Turned()->rotation());
  // With the leader at (4, 0, 6) facing (0, 0, 1) and followDis 2, the point behind is (4, 0, 4).
  // It is flattened again because a pitched leader's forward has a y part.
  return {Ground(Moved()->position()), target, Ground(target - f * followDis)};
}

void Map3DWalker::Update() {
  if (!moveable) return;
  const float dt = engine::Engine::Current().time().deltaTime();
  if (isPathing) {
    const Vector3 step = GetNextPos(dt);
    // Arrived when there is nothing left to walk or climb.
    if (step.x == 0 && step.z == 0 && std::abs(step.y) < 1e-6f) {
      isPathing = false;
      Arrive();
    } else {
      Move(step, dt);
    }
  }
  // This stands outside the isPathing branch, so a character at rest fades too when the current
  // map changes around it.
  if (Map2D* map = Map2D::CurrentMap(); map && map->mapId == onMapID) {
    const Vector3 p = Moved()->position();
    SetTransparent(map->IsTransparent(p.x, p.y) ? 0.6f : 1.0f);
  }
}

}  // namespace tessera
