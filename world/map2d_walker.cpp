/*
 * Walks a character over a 2D map and keeps its depth and opacity in step with where it stands.
 * WalkTo and Follow set the goal, and Update then runs each frame: GetNextPos yields a step,
 * Translate applies it and turns the model, and depth and opacity follow from the new position.
 * Path and leader are held by the base class, which gets the trailing geometry from TrailPoints.
 * Whatever depends on map data goes through OwnMap and is skipped when that is null.
 */
#include "world/map2d_walker.h"

#include <algorithm>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "world/map2d.h"
#include "world/walker_math.h"

namespace tessera {
namespace {

using engine::Vector3;

// Update stores the drawing depth in z, so path geometry drops it; otherwise depth would count as
// distance.
Vector3 Flat(Vector3 v) { return {v.x, v.y, 0}; }
Vector3 AsIs(Vector3 v) { return v; }

// Follow chains are loop-free (Follow refuses loops); the bound only guards
// against a chain changed behind its back.
constexpr int MAX_CHAIN = 1024;

}  // namespace

Map2D* Map2DWalker::OwnMap() const {
  Map2D* map = Map2D::CurrentMap();
  return map && map->mapId == onMapID ? map : nullptr;
}

void Map2DWalker::WalkTo(float x, float y, bool useStraight) {
  ClearPath();
  const Vector3 start = Flat(Moved()->position());
  const Vector3 target{x, y, 0};
  Map2D* map = OwnMap();
  if (useStraight && map && map->IsLinePath(start, target)) {
    WalkStraight(target);
    return;
  }
  RequestPath(start, target);
}

// Walks up from the proposed leader. If A follows B and B follows C, C.Follow(A) visits A, B, then
// C itself and is refused, leaving C's present leader in place. A null walker skips the loop.
void Map2DWalker::Follow(Map2DWalker* walker, float distance) {
  int links = 0;
  for (Map2DWalker* w = walker; w && links < MAX_CHAIN; w = w->followWalker(), ++links) {
    if (w == this) {
      GameDebug::LogError("follow的链表上包含自己");
      return;
    }
  }
  SetLeader(walker, distance);
}

void Map2DWalker::SetMapID(int mapid) {
  onMapID = mapid;
  UpdateTransparent();
}

void Map2DWalker::AddAlphaMaterial(const std::shared_ptr<engine::Material>& m) {
  if (!m) return;
  // Entries are weak, so the list keeps no material alive. An expired one locks to null and cannot
  // match m, which is not null here.
  const bool known = std::any_of(_alphaMaterialList.begin(), _alphaMaterialList.end(),
                                 [&](const std::weak_ptr<engine::Material>& w) { return w.lock() == m; });
  if (!known) _alphaMaterialList.push_back(m);
}

void Map2DWalker::DelAlphaMaterial(const engine::Material* m) {
  // Passing null removes the entries whose material is gone, since those lock to null as well.
  std::erase_if(_alphaMaterialList, [&](const std::weak_ptr<engine::Material>& w) { return w.lock().get() == m; });
}

void Map2DWalker::AddRenderObjectHandler(RenderObjectHandler* h) {
  if (!h) return;
  const bool known = std::any_of(_renderObjectHandlerList.begin(), _renderObjectHandlerList.end(),
                                 [&](const engine::Ref<RenderObjectHandler>& r) { return r.get() == h; });
  if (!known) _renderObjectHandlerList.emplace_back(h);
}

void Map2DWalker::DelRenderObjectHandler(const RenderObjectHandler* h) {
  std::erase_if(_renderObjectHandlerList, [&](const engine::Ref<RenderObjectHandler>& r) { return r.get() == h; });
}

void Map2DWalker::SetTransparent(float alpha) {
  if (!engine::IsAlive(sceneObject())) return;
  const engine::Color color{1, 1, 1, alpha};
  for (const auto& weak : _alphaMaterialList) {
    if (auto material = weak.lock(); material && !material->IsDestroyed()) material->SetColor("_ColorAlpha", color);
  }
  for (const auto& handler : _renderObjectHandlerList) {
    if (RenderObjectHandler* h = handler.get()) h->SetMatsColor("_ColorAlpha", color);
  }
}

void Map2DWalker::UpdateTransparent() {
  if (ignoreUpdateTransparent) return;
  Map2D* map = OwnMap();
  if (!map) return;
  const Vector3 p = Moved()->position();
  SetTransparent(map->IsTransparent(p.x, p.y) ? 0.5f : 1.0f);
}

Vector3 Map2DWalker::GetNextPos(float dt) {
  // The head of the follow chain sets the pace.
  const Map2DWalker* head = this;
  for (int links = 0; head->followWalker() && links < MAX_CHAIN; ++links) head = head->followWalker();
  float speed = head->moveSpeed * dt;
  // With a head speed of 2, dt 0.05 and followRate 1.5 the step is 0.15. Rates of walkers in
  // between are not multiplied in.
  if (followWalker()) speed *= followRate;
  return PathStep(Flat(Moved()->position()), speed, &AsIs);
}

void Map2DWalker::Translate(Vector3 step, float dt) {
  engine::Transform* moved = Moved();
  moved->set_position(moved->position() + step);
  // Steps shorter than about 0.003 still move the character but give no reliable direction, so the
  // heading stays.
  if (step.SqrMagnitude() < 0.00001f) return;
  // Travel on the map's x and y is a heading about the model's vertical axis.
  engine::Transform* model = Turned();
  const engine::Quaternion wanted = world_math::LookRotation({step.x, 0, step.y});
  // While keepFacingCamera is set the model is not turned; the travel heading is kept in _heading,
  // where TrailPoints reads it for followers.
  const engine::Quaternion from = keepFacingCamera ? _heading : model->localRotation();
  const engine::Quaternion q = world_math::Slerp(from, wanted, rotateSpeed * dt);
  if (keepFacingCamera) {
    _heading = engine::Quaternion::Euler({0, q.EulerAngles().y, 0});
  } else {
    model->set_localEulerAngles({0, q.EulerAngles().y, 0});
  }
}

// The last point lies followDis behind the leader: with the leader at (5, 3) facing +x and
// followDis 2, it is (3, 3). The cast relies on the leader being a Map2DWalker, the type Follow
// takes.
MapWalkerBase::Trail Map2DWalker::TrailPoints(const MapWalkerBase& leader) const {
  const auto& other = static_cast<const Map2DWalker&>(leader);
  const Vector3 self = Flat(Moved()->position());
  const Vector3 target = Flat(other.Moved()->position());
  // The leader's model faces (x, 0, y) for travel along map (x, y): its
  // facing back on the map is the local forward's x and z.
  const Vector3 f = world_math::Forward(other.keepFacingCamera ? other._heading : other.Turned()->localRotation());
  const Vector3 facing = Vector3{f.x, f.z, 0}.Normalized();
  return {self, target, Flat(target - facing * followDis)};
}

void Map2DWalker::Update() {
  // Depth and opacity also stay as they are while the walker is not moveable.
  if (!moveable) return;
  const float dt = engine::Engine::Current().time().deltaTime();
  if (isPathing) {
    const Vector3 step = GetNextPos(dt);
    if (step == Vector3{}) {
      // Cleared before Arrive, so that a walk begun from there would not be cancelled afterwards.
      isPathing = false;
      Arrive();
    } else {
      Translate(step, dt);
    }
  }
  if (onMapID != 0) {
    if (Map2D* map = OwnMap(); map && map->height > 0) {
      engine::Transform* moved = Moved();
      Vector3 p = moved->position();
      // On a map of height 20, y = 5 gives z = 25: the lower on the map, the nearer to the front.
      p.z = p.y / map->height * 100.0f;
      moved->set_position(p);
    }
  }
  UpdateTransparent();
}

}  // namespace tessera
