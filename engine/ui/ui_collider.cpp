/*
 * Turns a world-space line into a hit point by moving it into local space, meeting it with the
 * plane z = 0 and testing that point against the box.
 */
#include "engine/ui/ui_collider.h"

#include <cmath>

#include "engine/scene/scene_object.h"
#include "engine/ui/ui_widget.h"

namespace tessera::engine {

Vector4 UICollider::localRect() const {
  if (autoResize && sceneObject()) {
    if (const auto* w = sceneObject()->GetComponent<UIWidget>()) return w->drawingDimensions();
  }
  return {center.x - size.x * 0.5f, center.y - size.y * 0.5f, center.x + size.x * 0.5f, center.y + size.y * 0.5f};
}

bool UICollider::Raycast(Vector3 origin, Vector3 direction, Vector3& hit) const {
  const Transform& t = transform();
  const Vector3 a = t.InverseTransformPoint(origin);
  const Vector3 d = t.InverseTransformPoint(origin + direction) - a;
  Vector3 local = a;
  if (std::abs(d.z) > 1e-6f) {
    // Solves a.z + s * d.z = 0: a.z = -10 and d.z = 2 give s = 5. A negative s is accepted too, so
    // a plane behind the origin also counts.
    local = a + d * (-a.z / d.z);
  } else if (std::abs(a.z) > 1e-4f) {
    return false;  // the line runs beside the plane
  }
  const Vector4 r = localRect();
  // Points exactly on an edge are inside.
  if (local.x < r.x || local.x > r.z || local.y < r.y || local.y > r.w) return false;
  hit = t.TransformPoint({local.x, local.y, 0});
  return true;
}

bool UICollider::SetTemplateProperty(std::string_view name, const TemplateValue& v) {
  if (name == "autoResize") autoResize = v.AsBool(autoResize);
  else if (name == "center") center = v.AsVector3(center);
  else if (name == "size") size = v.AsVector3(size);
  else return false;
  return true;
}

}  // namespace tessera::engine
