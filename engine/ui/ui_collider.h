#pragma once
// UICollider: what makes an interface object receive pointer events — a
// box in the object's local plane (z = 0). With autoResize (the default) the
// box is the widget's on the same object, so it follows size and pivot;
// otherwise it is `center` and `size`. A disabled collider is never hit.

#include "engine/bundle/template_setters.h"
#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace tessera::engine {

class UICollider : public Component, public TemplateConfigurable {
 public:
  bool autoResize = true;
  Vector3 center;
  Vector3 size{100, 100, 0};

  // The box (x0, y0, x1, y1) in local units.
  Vector4 localRect() const;
  // Where the line through `origin` along `direction` (world) meets the
  // object's plane inside the box.
  bool Raycast(Vector3 origin, Vector3 direction, Vector3& hit) const;

  bool SetTemplateProperty(std::string_view name, const TemplateValue& value) override;
};

}  // namespace tessera::engine
