/*
 * Tests a world point against the box one axis at a time, after applying the object's position and
 * scale to centre and size.
 */
#include "world/box_collider.h"

#include <cmath>

#include "engine/scene/transform.h"

namespace tessera {

bool BoxCollider::Contains(engine::Vector3 world) const {
  const engine::Transform& t = transform();
  const engine::Vector3 scale = t.lossyScale();
  const engine::Vector3 origin = t.position();
  const float c[3] = {origin.x + center.x * scale.x, origin.y + center.y * scale.y, origin.z + center.z * scale.z};
  // The absolute value keeps half sizes positive under a mirroring, negative scale.
  const float half[3] = {std::abs(size.x * scale.x) / 2, std::abs(size.y * scale.y) / 2, std::abs(size.z * scale.z) / 2};
  const float p[3] = {world.x, world.y, world.z};
  for (int axis = 0; axis < 3; ++axis) {
    if (half[axis] == 0) continue;
    // Negated so that a NaN coordinate counts as outside.
    if (!(std::abs(p[axis] - c[axis]) <= half[axis])) return false;
  }
  return true;
}

}  // namespace tessera
