#pragma once
// UIRect: what panels and widgets share — an opacity that multiplies down
// the hierarchy, and corners. Corners are listed bottom-left, top-left,
// top-right, bottom-right, in the object's local space or in world space.

#include <array>

#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace tessera::engine {

class UIRoot;

class UIRect : public Component {
 public:
  using Corners = std::array<Vector3, 4>;

  // The rectangle's own opacity, 0..1.
  virtual float alpha() const = 0;
  virtual void set_alpha(float alpha) = 0;
  // Its opacity times that of every rectangle above it.
  float finalAlpha() const;

  virtual Corners localCorners() const = 0;
  Corners worldCorners() const;

  // The nearest panel or widget on the objects above this one (not this object).
  UIRect* parentRect() const;
  // The interface root above (or on) this object.
  UIRoot* root() const;

  // The nearest UIRect at or above `object`.
  static UIRect* Find(const SceneObject* object);
};

}  // namespace tessera::engine
