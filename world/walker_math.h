#pragma once
// Rotation helpers of the walkers and the map camera (the engine's
// Quaternion has only Euler angles): a look rotation whose +z faces a
// direction, spherical interpolation, moving a point toward another, and
// the truncating cell arithmetic of the maps.

#include <algorithm>
#include <cmath>

#include "engine/math/vector.h"

namespace tessera::world_math {

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

// The rotation turning +z toward `forward` with +y as near `up` as it can be;
// identity for a zero direction.
inline Quaternion LookRotation(Vector3 forward, Vector3 up = {0, 1, 0}) {
  const Vector3 f = forward.Normalized();
  if (f.SqrMagnitude() == 0) return Quaternion::identity();
  Vector3 r = Vector3::Cross(up, f).Normalized();
  if (r.SqrMagnitude() == 0) r = Vector3::Cross({0, 0, 1}, f).Normalized();  // looking straight up or down
  const Vector3 u = Vector3::Cross(f, r);
  // Rotation matrix with columns r, u, f, to a quaternion.
  const float trace = r.x + u.y + f.z;
  Quaternion q;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {(u.z - f.y) / s, (f.x - r.z) / s, (r.y - u.x) / s, 0.25f * s};
  } else if (r.x > u.y && r.x > f.z) {
    const float s = std::sqrt(1.0f + r.x - u.y - f.z) * 2;
    q = {0.25f * s, (u.x + r.y) / s, (f.x + r.z) / s, (u.z - f.y) / s};
  } else if (u.y > f.z) {
    const float s = std::sqrt(1.0f + u.y - r.x - f.z) * 2;
    q = {(u.x + r.y) / s, 0.25f * s, (f.y + u.z) / s, (f.x - r.z) / s};
  } else {
    const float s = std::sqrt(1.0f + f.z - r.x - u.y) * 2;
    q = {(f.x + r.z) / s, (f.y + u.z) / s, 0.25f * s, (r.y - u.x) / s};
  }
  return q;
}

// Spherical interpolation along the shorter arc; t is clamped to [0, 1].
inline Quaternion Slerp(Quaternion a, Quaternion b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (dot < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  float wa = 1 - t, wb = t;
  if (dot < 0.9995f) {
    const float theta = std::acos(std::min(dot, 1.0f));
    const float sinTheta = std::sin(theta);
    wa = std::sin((1 - t) * theta) / sinTheta;
    wb = std::sin(t * theta) / sinTheta;
  }
  Quaternion q{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
  const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return norm > 0 ? Quaternion{q.x / norm, q.y / norm, q.z / norm, q.w / norm} : b;
}

inline Vector3 Forward(Quaternion q) { return q * Vector3{0, 0, 1}; }

// `current` moved toward `target` by at most `maxDelta`.
inline Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDelta) {
  const Vector2 d = target - current;
  const float m = d.Magnitude();
  if (m <= maxDelta || m == 0) return target;
  return current + d * (maxDelta / m);
}

// truncate(value / size) as a cell index; `outside` when not representable
// (no size, not finite, or far beyond any grid).
inline int TruncCell(float value, float size, int outside = -1) {
  if (!(size > 0)) return outside;
  const double q = std::trunc(static_cast<double>(value) / size);
  if (!(q > -1e9 && q < 1e9)) return outside;
  return static_cast<int>(q);
}

}  // namespace tessera::world_math
