#pragma once
// A 4×4 matrix for drawing transforms, column vectors: m[row][column],
// a point p maps to M·(p, 1). Ortho is the usual orthographic projection
// (left..right to -1..1, bottom..top to -1..1, near..far to -1..1 with the
// view looking down -z).

#include "engine/math/vector.h"
#include "engine/scene/transform.h"

namespace tessera::engine {

struct Matrix4x4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  static constexpr Matrix4x4 identity() { return {}; }
  constexpr bool operator==(const Matrix4x4& o) const {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        if (m[r][c] != o.m[r][c]) return false;
    return true;
  }

  constexpr Matrix4x4 operator*(const Matrix4x4& o) const {
    Matrix4x4 out;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) sum += m[r][k] * o.m[k][c];
        out.m[r][c] = sum;
      }
    }
    return out;
  }

  // The point transformed, divided by w (which is 1 for affine matrices).
  constexpr Vector3 MultiplyPoint(Vector3 p) const {
    const float x = m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3];
    const float y = m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3];
    const float z = m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3];
    const float w = m[3][0] * p.x + m[3][1] * p.y + m[3][2] * p.z + m[3][3];
    return w != 0 && w != 1 ? Vector3{x / w, y / w, z / w} : Vector3{x, y, z};
  }

  static constexpr Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
    Matrix4x4 o;
    o.m[0][0] = 2 / (right - left);
    o.m[1][1] = 2 / (top - bottom);
    o.m[2][2] = -2 / (zFar - zNear);
    o.m[0][3] = -(right + left) / (right - left);
    o.m[1][3] = -(top + bottom) / (top - bottom);
    o.m[2][3] = -(zFar + zNear) / (zFar - zNear);
    return o;
  }

  // The object's local-to-world transform (position, rotation and scale
  // through its parents).
  static Matrix4x4 LocalToWorld(const Transform& transform) {
    const Vector3 origin = transform.TransformPoint({0, 0, 0});
    const Vector3 axes[3] = {transform.TransformPoint({1, 0, 0}) - origin, transform.TransformPoint({0, 1, 0}) - origin,
                             transform.TransformPoint({0, 0, 1}) - origin};
    Matrix4x4 out;
    for (int c = 0; c < 3; ++c) {
      out.m[0][c] = axes[c].x;
      out.m[1][c] = axes[c].y;
      out.m[2][c] = axes[c].z;
    }
    out.m[0][3] = origin.x;
    out.m[1][3] = origin.y;
    out.m[2][3] = origin.z;
    return out;
  }
};

}  // namespace tessera::engine
