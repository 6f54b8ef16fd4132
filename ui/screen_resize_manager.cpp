/*
 * Computes the screen area left between the phone's insets and fits panels and widgets to it. The
 * constructor builds one rectangle for each landscape direction, from the screen size and
 * interface scale at that moment; a timer then runs UpdateOrientation, which records the current
 * direction and tells the listeners when it changes. ResizePanel and ScreenFilling take their
 * rectangle from GetRect and do nothing when it has none. Two small components at the end size a
 * widget to the full screen when they start.
 */
#include "ui/screen_resize_manager.h"

#include <memory>

#include "engine/engine.h"
#include "engine/core/per_engine.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/ui_widget.h"
#include "timing/timer.h"

namespace tessera {
namespace {

using engine::ScreenOrientation;

// The device data sits beside the manager, not in it, so it can be filled in before the manager
// exists. The constructor reads safeAreaX from it to choose the phone state.
struct State {
  std::unique_ptr<ScreenResizeManager> instance;
  ScreenResizeManager::Device device;
};
State& S() { return engine::PerEngine<State>(); }

// Interface units per pixel of the game's interface root (1 without one).
float InterfaceScale() {
  engine::SceneObject* root = engine::SceneObject::Find("GameRoot/UIRoot");
  auto* uiRoot = root ? root->GetComponent<engine::UIRoot>() : nullptr;
  return uiRoot ? uiRoot->pixelSizeAdjustment() : 1.0f;
}

bool InEditor() {
  return engine::Engine::Current().application().platform() == engine::RuntimePlatform::WindowsEditor;
}

}  // namespace

// Creates the manager on first use. The constructor must not call this itself: the pointer is
// still null until it returns, so another manager would be started.
ScreenResizeManager& ScreenResizeManager::Instance() {
  auto& instance = S().instance;
  if (!instance) instance.reset(new ScreenResizeManager());
  return *instance;
}

ScreenResizeManager::Device& ScreenResizeManager::device() { return S().device; }

ScreenResizeManager::ScreenResizeManager() {
  _insets[PhoneState::IPhoneX] = EdgeInset{110, 0, 0, 0, 2436, 1125};
  _phoneState = device().safeAreaX > 0 ? PhoneState::IPhoneX : PhoneState::Default;
  _curOrientation = ReadOrientation();

  auto it = _insets.find(_phoneState);
  // A phone state without insets ends the construction here: no rectangles are computed and no
  // orientation timer is set up.
  if (it == _insets.end()) return;
  const EdgeInset& e = it->second;
  const float k = InterfaceScale();
  const float sw = float(engine::Screen::width()), sh = float(engine::Screen::height());
  Rect left;
  // X and Y are offsets of the centre, hence the half. With k = 1, a screen 2436 wide, Left 110
  // and Right 0, Width is 2326 and X is 55.
  left.Width = k * (sw - float(e.Left) - float(e.Right));
  left.Height = k * (sh - float(e.Bottom) - float(e.Top));
  left.X = k * float(e.Left - e.Right) * 0.5f;
  left.Y = k * float(e.Bottom - e.Top) * 0.5f;
  left.Left = k * float(e.Left);
  left.Bottom = k * float(e.Bottom);
  left.Right = k * float(e.Right);
  left.Top = k * float(e.Top);
  left.ScreenWidth = k * float(e.Width);
  left.ScreenHeight = k * float(e.Height);
  // Turned half round, the device has its opposite edges swapped, so the offsets change sign (X 55
  // becomes -55) while the sizes stay.
  Rect right = left;
  right.X = -left.X;
  right.Y = -left.Y;
  right.Left = left.Right;
  right.Right = left.Left;
  right.Bottom = left.Top;
  right.Top = left.Bottom;
  _leftRect = left;
  _rightRect = right;

  if (Timer* timer = Timer::Instance()) {
    // The callback asks for Instance() on each run and so holds no pointer to this manager.
    timer->SetupTimer(TIMER_NAME, [] { ScreenResizeManager::Instance().UpdateOrientation(); }, 0.1f, false);
  }
}

// In the editor the stored preference stands in for the device and is 0 when unset. Elsewhere, a
// screen orientation that is neither landscape falls back to the physical one, where everything
// but LandscapeRight counts as left.
int ScreenResizeManager::ReadOrientation() {
  if (InEditor()) return GetScreenOrientation();
  const ScreenOrientation o = engine::Screen::orientation();
  if (o == ScreenOrientation::LandscapeLeft) return LANDSCAPE_LEFT;
  if (o == ScreenOrientation::LandscapeRight) return LANDSCAPE_RIGHT;
  return device().physicalOrientation == ScreenOrientation::LandscapeRight ? LANDSCAPE_RIGHT : LANDSCAPE_LEFT;
}

void ScreenResizeManager::UpdateOrientation() {
  const int now = ReadOrientation();
  const int before = _curOrientation;
  _curOrientation = now;
  // After an unset orientation (0) the first reading is stored without a notice. The new value is
  // stored before the listeners run, so GetRect already gives them the new rectangle.
  if (before == 0 || before == now) return;
  // Walks a copy, so a listener may add or remove listeners during the calls.
  const auto listeners = OnOrientationChanged;
  for (const auto& listener : listeners) {
    if (listener) listener();
  }
  if (luaOnOrientationChanged) luaOnOrientationChanged.Call();
}

std::optional<ScreenResizeManager::Rect> ScreenResizeManager::GetRect() const {
  if (!IsNeedResize()) return std::nullopt;
  return _curOrientation == LANDSCAPE_RIGHT ? _rightRect : _leftRect;
}

void ScreenResizeManager::ResizePanel(engine::SceneObject* object, bool clip) const {
  const auto rect = GetRect();
  if (!rect || !engine::IsAlive(object)) return;
  auto* panel = object->GetComponentInChildren<engine::UIPanel>();
  if (!panel) return;
  panel->set_clipping(clip ? engine::UIPanel::Clipping::SoftClip : engine::UIPanel::Clipping::ConstrainButDontClip);
  panel->set_baseClipRegion({rect->X, rect->Y, rect->Width, rect->Height});
  // The toolkit's rectangles follow their panel at its next rebuild.
  panel->SetDirty();
}

void ScreenResizeManager::ScreenFilling(engine::UIWidget* widget, int fill) const {
  const auto rect = GetRect();
  if (!rect || !engine::IsAlive(widget)) return;
  // Uses the full screen size from the inset data, not the reduced area. With ScreenWidth 2436,
  // fill 10 and a pivot of 0.5, w is 2446 and the left edge lies at -1223.
  const float w = rect->ScreenWidth + float(fill), h = rect->ScreenHeight + float(fill);
  const engine::Vector2 pivot = widget->pivotOffset();
  widget->SetRect(-pivot.x * w, -pivot.y * h, w, h);
}

int ScreenResizeManager::GetScreenOrientation() {
  return engine::Engine::Current().prefs().GetInt(ORIENTATION_KEY, 0);
}
void ScreenResizeManager::SetScreenOrientation(int orientation) {
  engine::Engine::Current().prefs().SetInt(ORIENTATION_KEY, orientation);
}
int ScreenResizeManager::GetPhoneState() { return engine::Engine::Current().prefs().GetInt(PHONE_STATE_KEY, 1); }
void ScreenResizeManager::SetPhoneState(int state) { engine::Engine::Current().prefs().SetInt(PHONE_STATE_KEY, state); }

namespace {
int FullSize(const engine::SceneObject* object, int pixels) {
  // The sum is truncated: an adjustment of 0.5 and 1125 pixels give 562.5 + 10, so 572.
  return static_cast<int>(engine::UIRoot::GetPixelSizeAdjustment(object) * float(pixels) + 10);
}
}  // namespace

void AutoBasedOnFullHeight::Start() {
  // The widget must be on the same object; without one nothing is resized.
  if (auto* widget = sceneObject()->GetComponent<engine::UIWidget>()) {
    widget->set_height(FullSize(sceneObject(), engine::Screen::height()));
  }
}

void AutoBasedOnFullWidth::Start() {
  if (auto* widget = sceneObject()->GetComponent<engine::UIWidget>()) {
    // The width is set once here and does not follow a later change of the screen size by itself.
    widget->set_width(FullSize(sceneObject(), engine::Screen::width()));
  }
}

}  // namespace tessera
