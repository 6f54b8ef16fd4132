#pragma once
// Small value types of the path-finding library: a world point (Vec3) and a
// grid cell (Int2). The library depends on no engine; callers convert.

#include <cmath>

namespace tessera::pathfinding {

/// A point or direction in world units.
struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr bool operator==(Vec3 a, Vec3 b) = default;

  float Length() const { return std::sqrt(x * x + y * y + z * z); }
};

inline float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }

/// A grid cell: x is the column, y the row along the grid's depth axis.
struct Int2 {
  int x = 0;
  int y = 0;

  friend constexpr bool operator==(Int2 a, Int2 b) = default;
};

}  // namespace tessera::pathfinding
