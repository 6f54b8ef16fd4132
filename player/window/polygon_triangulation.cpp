#include "player/window/polygon_triangulation.h"

#include <algorithm>
#include <numeric>

namespace tessera::player {

using engine::Vector2;

namespace {

float Cross(Vector2 o, Vector2 a, Vector2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Whether p lies inside or on triangle abc, wound counter-clockwise.
bool InTriangle(Vector2 p, Vector2 a, Vector2 b, Vector2 c) {
  return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

void Fan(int count, std::vector<int>& out) {
  out.clear();
  for (int i = 1; i + 1 < count; ++i) out.insert(out.end(), {0, i, i + 1});
}

}  // namespace

std::vector<int> TriangulateOutline(std::span<const Vector2> outline) {
  const int count = static_cast<int>(outline.size());
  std::vector<int> out;
  if (count < 3) return out;
  float area = 0;
  for (int i = 0; i < count; ++i) area += Cross({0, 0}, outline[size_t(i)], outline[size_t((i + 1) % count)]);
  if (area == 0) return out;  // no inside to fill
  // Corners left to clip, wound counter-clockwise.
  std::vector<int> corners(static_cast<size_t>(count));
  std::iota(corners.begin(), corners.end(), 0);
  if (area < 0) std::reverse(corners.begin(), corners.end());
  out.reserve(size_t(count - 2) * 3);
  while (corners.size() > 3) {
    const size_t n = corners.size();
    bool clipped = false;
    for (size_t i = 0; i < n && !clipped; ++i) {
      const int ia = corners[(i + n - 1) % n], ib = corners[i], ic = corners[(i + 1) % n];
      const Vector2 a = outline[size_t(ia)], b = outline[size_t(ib)], c = outline[size_t(ic)];
      if (Cross(a, b, c) <= 0) continue;  // a reflex or straight corner is no ear
      bool empty = true;
      for (size_t j = 0; j < n && empty; ++j) {
        const int k = corners[j];
        if (k == ia || k == ib || k == ic) continue;
        const Vector2 p = outline[size_t(k)];
        // Corners sitting on a or c (repeated points) do not block the ear.
        if ((p.x == a.x && p.y == a.y) || (p.x == c.x && p.y == c.y)) continue;
        empty = !InTriangle(p, a, b, c);
      }
      if (!empty) continue;
      out.insert(out.end(), {ia, ib, ic});
      corners.erase(corners.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
    }
    if (!clipped) {
      // No ear: the sides cross. A fan still shows the shape's extent.
      Fan(count, out);
      return out;
    }
  }
  out.insert(out.end(), {corners[0], corners[1], corners[2]});
  return out;
}

}  // namespace tessera::player
