#pragma once
// The rotation that turns an object's forward axis (+z) towards `forward`
// with its up axis (+y) as close to `up` as it can be. A zero forward gives
// the identity; an up along the forward direction is replaced by another axis.

#include <cmath>

#include "engine/math/vector.h"

namespace tessera {

inline engine::Quaternion LookRotation(engine::Vector3 forward, engine::Vector3 up = {0, 1, 0}) {
  using engine::Vector3;
  const Vector3 f = forward.Normalized();
  if (f.SqrMagnitude() == 0) return engine::Quaternion::identity();
  Vector3 r = Vector3::Cross(up, f).Normalized();
  if (r.SqrMagnitude() == 0) r = Vector3::Cross(std::fabs(f.y) < 0.9f ? Vector3{0, 1, 0} : Vector3{1, 0, 0}, f).Normalized();
  const Vector3 u = Vector3::Cross(f, r);
  // Rotation matrix with columns r, u, f as a quaternion.
  const float trace = r.x + u.y + f.z;
  engine::Quaternion q;
  if (trace > 0) {
    const float s = std::sqrt(trace + 1) * 2;
    q = {(u.z - f.y) / s, (f.x - r.z) / s, (r.y - u.x) / s, s / 4};
  } else if (r.x > u.y && r.x > f.z) {
    const float s = std::sqrt(1 + r.x - u.y - f.z) * 2;
    q = {s / 4, (u.x + r.y) / s, (f.x + r.z) / s, (u.z - f.y) / s};
  } else if (u.y > f.z) {
    const float s = std::sqrt(1 + u.y - r.x - f.z) * 2;
    q = {(u.x + r.y) / s, s / 4, (f.y + u.z) / s, (f.x - r.z) / s};
  } else {
    const float s = std::sqrt(1 + f.z - r.x - u.y) * 2;
    q = {(f.x + r.z) / s, (f.y + u.z) / s, s / 4, (r.y - u.x) / s};
  }
  return q;
}

}  // namespace tessera
