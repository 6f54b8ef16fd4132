/*
 * Converts between screen pixels and interface units. activeHeight picks the height from the
 * scaling settings, pixelSizeAdjustment divides it by the screen height, and viewSize multiplies
 * the screen size by that ratio. Nothing is cached, so a resized screen or changed setting shows
 * in the next call. Live roots are kept in a per-engine list between Awake and OnDestroy.
 */
#include "engine/ui/ui_root.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/core/per_engine.h"
#include "engine/render/screen.h"
#include "engine/scene/scene_object.h"

namespace tessera::engine {
namespace {

struct Roots {
  std::vector<UIRoot*> list;
};
Roots& State() { return PerEngine<Roots>(); }

}  // namespace

int UIRoot::activeHeight() const {
  // Sizes are raised to at least 1 so the divisions below never meet zero.
  const int sh = std::max(Screen::height(), 1);
  const int sw = std::max(Screen::width(), 1);
  Scaling style = scalingStyle;
  if (style == Scaling::ConstrainedOnMobiles) {
    // Without a current engine the platform is unknown, and scaling falls back to Flexible.
    auto* engine = Engine::TryCurrent();
    style = engine && engine->application().isMobilePlatform() ? Scaling::Constrained : Scaling::Flexible;
  }
  if (style == Scaling::Flexible) return std::clamp(sh, std::max(minimumHeight, 1), std::max(maximumHeight, minimumHeight));
  const float screenAspect = static_cast<float>(sw) / static_cast<float>(sh);
  const float manualAspect = static_cast<float>(manualWidth) / static_cast<float>(std::max(manualHeight, 1));
  // With both fits on, width decides only when the screen is narrower than the manual shape. A
  // 1000 by 1000 screen with manual size 1334 by 750 has aspect 1 against about 1.78, so the
  // height becomes 1334 and the full width fits.
  if (fitWidth && (!fitHeight || screenAspect < manualAspect)) {
    return std::max(1, static_cast<int>(static_cast<float>(manualWidth) / screenAspect + 0.5f));
  }
  return std::max(manualHeight, 1);
}

float UIRoot::pixelSizeAdjustment() const {
  return static_cast<float>(activeHeight()) / static_cast<float>(std::max(Screen::height(), 1));
}

Vector2 UIRoot::viewSize() const {
  const float k = pixelSizeAdjustment();
  return {static_cast<float>(Screen::width()) * k, static_cast<float>(Screen::height()) * k};
}

UIRoot* UIRoot::Find(const SceneObject* object) {
  for (; object; object = object->parent()) {
    if (auto* root = object->GetComponent<UIRoot>()) return root;
  }
  return nullptr;
}

// The fallback of 1 treats one pixel as one unit.
float UIRoot::GetPixelSizeAdjustment(const SceneObject* object) {
  const UIRoot* root = Find(object);
  return root ? root->pixelSizeAdjustment() : 1.0f;
}

const std::vector<UIRoot*>& UIRoot::list() { return State().list; }

void UIRoot::Awake() { State().list.push_back(this); }
void UIRoot::OnDestroy() { std::erase(State().list, this); }

// Numbers are stored as given; activeHeight applies the limits when it reads them.
bool UIRoot::SetTemplateProperty(std::string_view name, const TemplateValue& v) {
  if (name == "scalingStyle") scalingStyle = static_cast<Scaling>(std::clamp(v.AsInt(), 0, 2));
  else if (name == "manualWidth") manualWidth = v.AsInt(manualWidth);
  else if (name == "manualHeight") manualHeight = v.AsInt(manualHeight);
  else if (name == "minimumHeight") minimumHeight = v.AsInt(minimumHeight);
  else if (name == "maximumHeight") maximumHeight = v.AsInt(maximumHeight);
  else if (name == "fitWidth") fitWidth = v.AsBool(fitWidth);
  else if (name == "fitHeight") fitHeight = v.AsBool(fitHeight);
  else return false;
  return true;
}

}  // namespace tessera::engine
