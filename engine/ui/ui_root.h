#pragma once
// UIRoot: the top of an interface tree. It decides how many interface units
// the screen is high ("active height"): with Flexible scaling one unit per
// pixel (kept within minimumHeight..maximumHeight), with Constrained the
// manual height — or, with fitWidth, enough height that manualWidth fits
// across the screen. Interface units are the local units of the root's
// object; pixelSizeAdjustment converts screen pixels into them. The screen
// is the engine's Screen. Main thread only.

#include <vector>

#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "engine/bundle/template_setters.h"

namespace tessera::engine {

class UIRoot : public Component, public TemplateConfigurable {
 public:
  enum class Scaling { Flexible, Constrained, ConstrainedOnMobiles };

  Scaling scalingStyle = Scaling::Constrained;
  int manualWidth = 1334;
  int manualHeight = 750;
  int minimumHeight = 320;
  int maximumHeight = 1536;
  bool fitWidth = false;
  bool fitHeight = true;

  // Interface units across the screen's height.
  int activeHeight() const;
  // Interface units per screen pixel.
  float pixelSizeAdjustment() const;
  // The screen's size in interface units.
  Vector2 viewSize() const;

  // The root at or above `object`, or null.
  static UIRoot* Find(const SceneObject* object);
  // The pixel size adjustment of the root above `object` (1 without a root).
  static float GetPixelSizeAdjustment(const SceneObject* object);
  // Live roots, in creation order.
  static const std::vector<UIRoot*>& list();

  void Awake() override;
  void OnDestroy() override;
  bool SetTemplateProperty(std::string_view name, const TemplateValue& value) override;
};

}  // namespace tessera::engine
