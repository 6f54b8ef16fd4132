#pragma once
// SimpleSmooth: the simple smoothing step in its offset variant, applied to a
// path's points after a search.
//
// 1. Subdivide: every segment longer than `maxSegmentLength` is cut into the
//    fewest equal pieces no longer than it (at most MAX_PIECES per segment).
// 2. Offset smoothing, `iterations` times: every point except the first and
//    the last moves by `strength` of the way toward the midpoint of its two
//    neighbours (all points of one iteration use the previous iteration's
//    positions). The first and last points never move, and the point count
//    stays as subdivided.
//
// Each new point is a blend of its neighbours, so the smoothed line stays
// inside the hull of nearby path points; it does not consult the graph.

#include <vector>

#include "pathfinding/vec3.h"

namespace tessera::pathfinding {

struct SimpleSmooth {
  static constexpr int MAX_PIECES = 1 << 16;

  float maxSegmentLength = 0.7f;  // world units; <= 0 skips subdividing
  int iterations = 2;
  float strength = 0.5f;  // 0 keeps points, 1 moves them onto the midpoint

  /// Smooths `points` in place (allocates only when the list grows past its capacity).
  void Apply(std::vector<Vec3>& points) const;
};

}  // namespace tessera::pathfinding
