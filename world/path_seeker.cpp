/*
 * Passes path requests to the active service, or cancels the pending request when no service is
 * active.
 */
#include "world/path_seeker.h"

#include "world/astar_path.h"

namespace tessera {

bool PathSeeker::StartPath(pathfinding::Vec3 start, pathfinding::Vec3 end) {
  AstarPath* astar = AstarPath::active();
  if (!astar) {
    seeker.CancelCurrentPath();
    return false;
  }
  seeker.StartPath(astar->service(), start, end);
  return true;
}

}  // namespace tessera
