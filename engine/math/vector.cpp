/*
 * Converts between Euler angles and quaternions, and composes and applies rotations. Euler and
 * EulerAngles are a pair: a change to the axis order in one must be matched in the other.
 */
#include "engine/math/vector.h"

#include <numbers>

namespace tessera::engine {
namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;

// The axis must have unit length. Half the angle goes in: 90 degrees about y gives (0, 0.707, 0,
// 0.707).
Quaternion AxisAngle(Vector3 axis, float radians) {
  float s = std::sin(radians / 2);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians / 2)};
}
}  // namespace

Quaternion Quaternion::Euler(Vector3 d) {
  Quaternion qx = AxisAngle({1, 0, 0}, d.x * kDegToRad);
  Quaternion qy = AxisAngle({0, 1, 0}, d.y * kDegToRad);
  Quaternion qz = AxisAngle({0, 0, 1}, d.z * kDegToRad);
  return qy * qx * qz;
}

Vector3 Quaternion::EulerAngles() const {
  // Inverse of Euler() for the y-x-z order.
  float sinX = 2 * (w * x - y * z);
  // Rounding can push sinX slightly past 1, where asin returns NaN, so such values become exactly
  // 90 degrees with the matching sign.
  float ex = std::abs(sinX) >= 1 ? std::copysign(std::numbers::pi_v<float> / 2, sinX) : std::asin(sinX);
  float ey = std::atan2(2 * (w * y + x * z), 1 - 2 * (x * x + y * y));
  float ez = std::atan2(2 * (w * z + x * y), 1 - 2 * (x * x + z * z));
  // Brings negative angles into the positive range: -90 becomes 270.
  auto wrap = [](float deg) { return deg < 0 ? deg + 360.0f : deg; };
  return {wrap(ex * kRadToDeg), wrap(ey * kRadToDeg), wrap(ez * kRadToDeg)};
}

Quaternion Quaternion::operator*(const Quaternion& o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
          w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vector3 Quaternion::operator*(Vector3 v) const {
  Vector3 u{x, y, z};
  // Gives the same result as q * v * inverse(q) for a unit quaternion, with two cross products in
  // place of two quaternion products.
  Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * w + Vector3::Cross(u, t);
}

}  // namespace tessera::engine
