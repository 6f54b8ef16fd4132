/*
 * Stores centre and half-size, and derives the corners whenever a test or a growth step needs
 * them.
 */
#pragma once
// An axis-aligned box by centre and half-size (world units).

#include <algorithm>

#include "engine/math/vector.h"

namespace tessera::engine {

struct Bounds {
  Vector3 center;
  Vector3 extents;  // half the size on each axis

  constexpr Vector3 size() const { return extents * 2.0f; }
  constexpr Vector3 min() const { return center - extents; }
  constexpr Vector3 max() const { return center + extents; }
  // Corners (0,0,0) and (4,2,6) give centre (2,1,3) and extents (2,1,3). The corners are not
  // sorted: lo must not exceed hi on any axis, or the extents turn negative and Contains fails for
  // every point.
  static Bounds FromMinMax(Vector3 lo, Vector3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
  void Encapsulate(Vector3 p) {
    Vector3 lo = min(), hi = max();
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    *this = FromMinMax(lo, hi);
  }
  constexpr bool Contains(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  constexpr bool Intersects(const Bounds& o) const {
    Vector3 a = min(), b = max(), c = o.min(), d = o.max();
    // Comparisons are inclusive, so boxes that merely share a face intersect.
    return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
  }
  constexpr bool operator==(const Bounds&) const = default;
};

}  // namespace tessera::engine
