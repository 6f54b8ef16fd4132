/*
 * Keeps the path, waypoint index and trailing state that the walkers step along. A path comes from
 * a search answered in OnAstarPathCallback or from WalkStraight, and PathStep turns it into one
 * frame's movement until the walker calls Arrive. Trailing is a routine that keeps replacing the
 * path with a fresh straight line. Awake has to run before searches, because requests without a
 * seeker are ignored.
 */
#include "world/map_walker_base.h"

#include <algorithm>

#include "engine/routine/routine.h"
#include "world/astar_path_manager.h"

namespace tessera {
namespace {

pathfinding::Vec3 ToVec3(engine::Vector3 v) { return {v.x, v.y, v.z}; }

}  // namespace

void MapWalkerBase::Awake() {
  // A transform assigned before Awake is kept.
  if (!_moveTransform) _moveTransform = &transform();
  if (!_rotateTransform) _rotateTransform = &transform();
  PathSeeker* seeker = AddsOwnSeeker() ? nullptr : sceneObject()->GetComponent<PathSeeker>();
  if (!seeker) {
    seeker = sceneObject()->AddComponent<PathSeeker>();
    // Only a seeker added here gets this smoothing; one already on the object keeps its own
    // settings.
    seeker->seeker.smoothing = pathfinding::SimpleSmooth{.maxSegmentLength = 0.7f, .iterations = 2};
  }
  _seeker = seeker;
  SetPathMode(0);
}

// Restores what OnDisable removed: the seeker's callback and, if a leader was being followed, the
// routine.
void MapWalkerBase::OnEnable() {
  if (PathSeeker* seeker = _seeker.get()) {
    seeker->seeker.SetPathCallback([this](pathfinding::Path& path) { OnAstarPathCallback(path); });
  }
  // Disabling stopped the trailing routine; it goes on where it was.
  if (isFollowing && _followRoutine == 0) StartTrailing();
}

void MapWalkerBase::OnDisable() {
  ClearPath();
  if (PathSeeker* seeker = _seeker.get()) seeker->seeker.SetPathCallback({});
  _followRoutine = 0;  // the engine stops routines on disabling
}

void MapWalkerBase::OnDestroy() {
  _followWalker.reset();
  _moveTransform.reset();
  _rotateTransform.reset();
  isFollowing = false;
  _followRoutine = 0;
  ClearPath();
  if (PathSeeker* seeker = _seeker.get()) seeker->seeker.SetPathCallback({});
  _luaStartCallback.Dispose();
  _luaEndCallback.Dispose();
}

// Falls back to the walker's own transform when none is set or the chosen one is gone.
engine::Transform* MapWalkerBase::Moved() const {
  engine::Transform* t = _moveTransform.get();
  return t ? t : &transform();
}

engine::Transform* MapWalkerBase::Turned() const {
  engine::Transform* t = _rotateTransform.get();
  return t ? t : &transform();
}

void MapWalkerBase::SetTraversableTags(int tags) {
  if (PathSeeker* seeker = _seeker.get()) seeker->seeker.traversableTags = static_cast<pathfinding::TagMask>(tags);
}

void MapWalkerBase::SetPathMode(int mode) {
  if (mode == 0) SetTraversableTags(1 << AstarPathManager::LayerGround);
  if (mode == 1) SetTraversableTags((1 << AstarPathManager::LayerGround) | (1 << AstarPathManager::LayerSky));
}

// Leaves a search in flight alone; StopWalk is the call that also cancels it.
void MapWalkerBase::ClearPath() {
  _abPath.Release();
  _linePath.clear();
  pathIndex = 0;
  isPathing = false;
}

void MapWalkerBase::StopWalk() {
  ClearPath();
  if (PathSeeker* seeker = _seeker.get()) seeker->seeker.CancelCurrentPath();
}

void MapWalkerBase::RequestPath(engine::Vector3 start, engine::Vector3 end) {
  if (PathSeeker* seeker = _seeker.get()) seeker->StartPath(ToVec3(start), ToVec3(end));
}

void MapWalkerBase::WalkStraight(engine::Vector3 target) {
  ClearPath();
  _linePath.push_back(target);
  pathIndex = 0;
  isPathing = true;
  CallStart();
}

void MapWalkerBase::OnAstarPathCallback(pathfinding::Path& path) {
  pathfinding::ClaimedPath claimed = path.Claim();
  // Returning here leaves the current path and walk state untouched.
  if (!claimed->Succeeded() || claimed->VectorPath().empty()) return;  // dropped silently
  _abPath = std::move(claimed);
  pathIndex = 0;
  isPathing = true;
  CallStart();
}

// A straight line takes precedence over a found path, and Point makes the same choice, so indices
// below this count are valid there.
std::size_t MapWalkerBase::PointCount() const {
  if (!_linePath.empty()) return _linePath.size();
  return _abPath ? _abPath->VectorPath().size() : 0;
}

engine::Vector3 MapWalkerBase::Point(std::size_t i) const {
  if (!_linePath.empty()) return _linePath[i];
  const pathfinding::Vec3 p = _abPath->VectorPath()[i];
  return {p.x, p.y, p.z};
}

std::vector<engine::Vector3> MapWalkerBase::GetPath() const {
  std::vector<engine::Vector3> points;
  for (std::size_t i = 0; i < PointCount(); ++i) points.push_back(Point(i));
  return points;
}

engine::Vector3 MapWalkerBase::GetWayPoint() const {
  const std::size_t count = PointCount();
  if (pathIndex < 0 || static_cast<std::size_t>(pathIndex) >= count) return {};
  return Point(static_cast<std::size_t>(pathIndex));
}

// The caller passes a position already on the walking plane, as only the waypoints go through
// flatten. With 2 units left and a speed of 0.05 the offset is scaled by 0.025; with 0.03 left the
// step is the full 0.03.
engine::Vector3 MapWalkerBase::PathStep(engine::Vector3 position, float speed,
                                        engine::Vector3 (*flatten)(engine::Vector3)) {
  const std::size_t count = PointCount();
  if (count == 0) return {};
  const int last = static_cast<int>(count) - 1;
  pathIndex = std::clamp(pathIndex, 0, last);
  engine::Vector3 d;
  if (pathIndex == last) {
    d = flatten(Point(static_cast<std::size_t>(last))) - position;
    // The last waypoint must be reached to within 0.01, while earlier ones count as passed at
    // moveNextDist.
    if (d.Magnitude() <= 0.01f) return {};
  } else {
    // One call can pass several close waypoints, but never goes beyond the last.
    while (pathIndex < last && (position - flatten(Point(static_cast<std::size_t>(pathIndex)))).Magnitude() < moveNextDist) {
      ++pathIndex;
    }
    d = flatten(Point(static_cast<std::size_t>(pathIndex))) - position;
  }
  const float length = d.Magnitude();
  // Guards the division below when the walker stands exactly on the waypoint.
  if (length == 0) return {};
  return d * (std::min(length, speed) / length);
}

void MapWalkerBase::Arrive() {
  ClearPath();
  _luaEndCallback.Call();
}

void MapWalkerBase::SetLeader(MapWalkerBase* walker, float distance) {
  // A path walked for the previous leader must not outlast the change.
  if (_followWalker) ClearPath();
  followDis = distance;
  _followWalker = walker;
  if (!walker) {
    isFollowing = false;
    StopAllRoutines();
    _followRoutine = 0;
    return;
  }
  isFollowing = true;
  // A running routine reads the leader anew on each pass, so switching leaders needs no second
  // one.
  if (_followRoutine == 0) StartTrailing();
}

void MapWalkerBase::StartTrailing() { _followRoutine = StartRoutine(FollowRoutine(0.1f)); }

engine::Routine MapWalkerBase::FollowRoutine(float interval) {
  while (isFollowing) {
    if (MapWalkerBase* leader = _followWalker.get()) {
      const Trail t = TrailPoints(*leader);
      const float distance = (t.self - t.leader).Magnitude();
      // The second test avoids restarting the walk, and its start callback, when the walker is
      // already at the point behind the leader.
      if (distance > followDis && (t.self - t.behind).Magnitude() >= 0.1f) {
        // Speed rises with the gap: at followDis 2 and distance 3 the factor is 0.5 and the rate
        // 0.9. The rate stays between 0.5 and 1.3, and a followDis of 0 gives 1.3.
        const float factor = followDis > 0 ? std::clamp((distance - followDis) / followDis, 0.0f, 1.0f) : 1.0f;
        followRate = 0.8f * factor + 0.5f;
        WalkStraight(t.behind);
      }
    }
    co_await engine::WaitSeconds{interval};
  }
  // Zero marks the routine as ended, so a later SetLeader or OnEnable can start another.
  _followRoutine = 0;
}

}  // namespace tessera
