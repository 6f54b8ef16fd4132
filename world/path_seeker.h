#pragma once
// PathSeeker: the path-finding library's per-object path requester as a
// component: the object's allowed node tags, its smoothing step and at most
// one request in flight, answered on the main thread by the active path
// service (AstarPath). Walkers and the build checker use the one on their
// object. Main thread only.

#include "engine/scene/component.h"
#include "pathfinding/seeker.h"

namespace tessera {

class PathSeeker : public engine::Component {
 public:
  pathfinding::Seeker seeker;

  // Requests a path on the active service; false (nothing requested) when
  // there is none.
  bool StartPath(pathfinding::Vec3 start, pathfinding::Vec3 end);
};

}  // namespace tessera
