#pragma once
// MapWalkerBase: what the 2D and the 3D walker share: the moved and turned
// transforms, the path (a claimed path from the path service, or a
// straight line of one point), the waypoint index, the walk callbacks, the
// path requester with its tag mask, and trailing a leader (a routine that
// every 0.1 seconds of game time walks straight toward the point behind the
// leader). The walkers add their own stepping, turning and ground rules.
//
// Walk states: idle -> searching (a request sent, still idle) -> walking
// (isPathing) -> idle on arrival (end callback), on StopWalk, on a new walk,
// or when disabled (path dropped silently). A failed search is dropped
// silently. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "lua/script_function.h"
#include "pathfinding/path.h"
#include "world/path_seeker.h"

namespace tessera {

class MapWalkerBase : public engine::Component {
 public:
  // Both default to the walker's own transform.
  engine::Transform* moveTransform() const { return _moveTransform.get(); }
  void set_moveTransform(engine::Transform* t) { _moveTransform = t; }
  engine::Transform* rotateTransform() const { return _rotateTransform.get(); }
  void set_rotateTransform(engine::Transform* t) { _rotateTransform = t; }

  // Leave the model as it is instead of turning it the way the walker goes,
  // so a flat picture keeps facing the camera (turned about its vertical
  // axis it would shrink to a sliver). The way it goes is still kept, for
  // its followers.
  bool keepFacingCamera = false;
  bool moveable = true;
  float moveSpeed;          // world units per second
  float rotateSpeed = 10;   // interpolation factor per second
  float moveNextDist = 0.5f;
  float followDis = 0;
  float followRate = 1;
  bool isFollowing = false;
  int pathIndex = 0;
  bool isPathing = false;
  int onMapID = 0;

  PathSeeker* pathSeeker() const { return _seeker.get(); }
  // The claimed path from the service, if any.
  const pathfinding::ClaimedPath& abPath() const { return _abPath; }
  const std::vector<engine::Vector3>& linePath() const { return _linePath; }

  // Drops the path (and a search in flight); no callback.
  void StopWalk();
  // The straight line when set, else the found path's points, else empty.
  std::vector<engine::Vector3> GetPath() const;
  // The current waypoint, or (0, 0, 0).
  engine::Vector3 GetWayPoint() const;
  int GetWayPointIndex() const { return pathIndex; }
  void SetWalkStartCallback(lua::ScriptFunction f) { _luaStartCallback = std::move(f); }
  void SetWalkEndCallback(lua::ScriptFunction f) { _luaEndCallback = std::move(f); }
  // Allowed node tags of later searches (bit n = tag n).
  void SetTraversableTags(int tags);
  // 0: ground only (mask 1); 1: ground and sky (mask 3); others change nothing.
  void SetPathMode(int mode);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  // The model's turn while keepFacingCamera holds the model itself still.
  engine::Quaternion _heading;
  explicit MapWalkerBase(float speed) : moveSpeed(speed) {}

  // Where the trailing step looks: own and leader position and the point
  // behind the leader, on the walking plane.
  struct Trail {
    engine::Vector3 self, leader, behind;
  };
  virtual bool AddsOwnSeeker() const = 0;
  virtual Trail TrailPoints(const MapWalkerBase& leader) const = 0;

  engine::Transform* Moved() const;
  engine::Transform* Turned() const;
  MapWalkerBase* leader() const { return _followWalker.get(); }
  void ClearPath();
  void RequestPath(engine::Vector3 start, engine::Vector3 end);
  // linePath = [target], walking, start callback.
  void WalkStraight(engine::Vector3 target);
  // The step toward the current waypoint (waypoints mapped by `flatten`),
  // never past it; zero on arrival or without a path.
  engine::Vector3 PathStep(engine::Vector3 position, float speed, engine::Vector3 (*flatten)(engine::Vector3));
  // Arrival: idle, path cleared, then the end callback (so a walk the
  // script starts from the callback stands).
  void Arrive();
  // Trailing set-up shared by both walkers (after any loop check).
  void SetLeader(MapWalkerBase* walker, float distance);
  void CallStart() const { _luaStartCallback.Call(); }
  bool HasPath() const { return PointCount() > 0; }

 private:
  void OnAstarPathCallback(pathfinding::Path& path);
  void StartTrailing();
  engine::Routine FollowRoutine(float interval);
  std::size_t PointCount() const;
  engine::Vector3 Point(std::size_t i) const;

  engine::Ref<engine::Transform> _moveTransform;
  engine::Ref<engine::Transform> _rotateTransform;
  engine::Ref<MapWalkerBase> _followWalker;
  engine::Ref<PathSeeker> _seeker;
  pathfinding::ClaimedPath _abPath;
  std::vector<engine::Vector3> _linePath;
  lua::ScriptFunction _luaStartCallback;
  lua::ScriptFunction _luaEndCallback;
  RoutineId _followRoutine = 0;
};

}  // namespace tessera
