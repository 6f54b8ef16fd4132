#include "pathfinding/simple_smooth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tessera::pathfinding {
namespace {

std::size_t Pieces(Vec3 a, Vec3 b, float maxLength) {
  if (!(maxLength > 0.0f)) return 1;
  // Most segments of a grid path are short: no square root for them.
  const Vec3 d = b - a;
  if (!(d.x * d.x + d.y * d.y + d.z * d.z > maxLength * maxLength)) return 1;
  const double pieces = std::ceil(static_cast<double>(Distance(a, b)) / maxLength);
  if (!(pieces > 1.0)) return 1;  // also a non-finite length
  return static_cast<std::size_t>(std::min(pieces, static_cast<double>(SimpleSmooth::MAX_PIECES)));
}

// Cuts long segments in place: point i moves to slot offset(i) >= i, so
// filling from the back never overwrites a point not yet read.
void Subdivide(std::vector<Vec3>& points, float maxLength) {
  const std::size_t count = points.size();
  std::size_t total = 1;
  for (std::size_t i = 0; i + 1 < count; ++i) total += Pieces(points[i], points[i + 1], maxLength);
  if (total == count) return;
  points.resize(total);
  std::size_t next = total - 1;  // slot of point i + 1
  points[next] = points[count - 1];
  for (std::size_t i = count - 1; i-- > 0;) {
    const Vec3 a = points[i];
    const Vec3 b = points[next];
    const std::size_t k = Pieces(a, b, maxLength);
    const std::size_t slot = next - k;
    for (std::size_t t = 1; t < k; ++t) {
      points[slot + t] = a + (b - a) * (static_cast<float>(t) / static_cast<float>(k));
    }
    points[slot] = a;
    next = slot;
  }
}

}  // namespace

void SimpleSmooth::Apply(std::vector<Vec3>& points) const {
  if (points.size() < 2) return;
  Subdivide(points, maxSegmentLength);
  for (int iteration = 0; iteration < iterations; ++iteration) {
    Vec3 previous = points.front();  // previous point before this iteration moved it
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
      const Vec3 current = points[i];
      const Vec3 middle = (previous + points[i + 1]) * 0.5f;
      points[i] = current + (middle - current) * strength;
      previous = current;
    }
  }
}

}  // namespace tessera::pathfinding
