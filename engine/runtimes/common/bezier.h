#pragma once
// Cubic Bézier segments over time, shared by the Spine and Live2D curves:
// the curve runs from (t0, v0) through control points (t1, v1), (t2, v2) to
// (t3, v3); the value at a time is found by solving the curve's time
// polynomial. Control times are kept within [t0, t3], which makes time
// non-decreasing along the curve, so bisection always converges.

#include <algorithm>

namespace tessera::engine::runtimes {

struct BezierPoint {
  float time = 0, value = 0;
};

inline float BezierAt(BezierPoint p0, BezierPoint p1, BezierPoint p2, BezierPoint p3, float time) {
  if (!(p3.time > p0.time)) return p3.value;
  const float lo = p0.time, hi = p3.time;
  p1.time = std::clamp(p1.time, lo, hi);
  p2.time = std::clamp(p2.time, lo, hi);
  time = std::clamp(time, lo, hi);
  auto cubic = [](float a, float b, float c, float d, float s) {
    float r = 1 - s;
    return r * r * r * a + 3 * r * r * s * b + 3 * r * s * s * c + s * s * s * d;
  };
  float s0 = 0, s1 = 1;
  for (int i = 0; i < 40; ++i) {
    float mid = (s0 + s1) / 2;
    if (cubic(p0.time, p1.time, p2.time, p3.time, mid) < time) s0 = mid;
    else s1 = mid;
  }
  return cubic(p0.value, p1.value, p2.value, p3.value, (s0 + s1) / 2);
}

}  // namespace tessera::engine::runtimes
