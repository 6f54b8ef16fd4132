#pragma once
// UIScrollView: drags the content of a clipping panel (the panel on the
// same object). Moving the content moves the panel's object and shifts its
// clip offset back by the same amount, so the clip window stays put on the
// screen while the content slides under it. Drags come from the object's
// own collider or from UIDragScrollView on the items.
//
// restrictWithinPanel keeps the clip window inside the content's bounds
// (content smaller than the window sits at its top-left); with the
// MomentumAndSpring effect the content springs back after a release,
// otherwise it is put back at once. Momentum carries a released drag on and
// slows down over a fraction of a second (real time). Distances are the
// panel's local units; drag deltas arrive in screen pixels. Main thread only.

#include <functional>

#include "engine/bundle/template_setters.h"
#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "engine/ui/ui_event_receiver.h"

namespace tessera::engine {

class UIPanel;

class UIScrollView : public Component, public IUIEventReceiver, public TemplateConfigurable {
 public:
  enum class Movement { Horizontal, Vertical, Unrestricted };
  enum class DragEffect { None, Momentum, MomentumAndSpring };

  Movement movement = Movement::Horizontal;
  DragEffect dragEffect = DragEffect::MomentumAndSpring;
  bool restrictWithinPanel = true;
  bool disableDragIfFits = false;
  float scrollWheelFactor = 0.25f;  // of the clip window per wheel step
  std::function<void()> onDragStarted, onDragFinished, onMomentumMove, onStoppedMoving;

  UIPanel* panel() const;
  // Bounds (x0, y0, x1, y1) of the widgets under the panel, in its local units.
  Vector4 bounds() const;
  bool isDragging() const { return dragging_; }
  Vector2 currentMomentum() const { return velocity_; }
  bool canMoveHorizontally() const;
  bool canMoveVertically() const;

  // Moves the content by `delta` (local units).
  void MoveRelative(Vector2 delta);
  // The move that would bring the clip window back inside the content.
  Vector2 ConstrainOffset() const;
  // Puts the content back inside; true when it had to move.
  bool RestrictWithinBounds(bool instant);
  // The content's top-left at the window's top-left.
  void ResetPosition();
  // Scroll position as fractions 0..1 of the scrollable range per axis
  // (0: left / top).
  void SetDragAmount(float x, float y);

  void Press(bool pressed);
  void Drag(Vector2 screenDelta);
  void Scroll(float delta);

  void OnPress(bool isPressed) override { Press(isPressed); }
  void OnDrag(Vector2 delta) override { Drag(delta); }
  void OnScroll(float delta) override { Scroll(delta); }
  void LateUpdate() override;
  bool SetTemplateProperty(std::string_view name, const TemplateValue& value) override;

 private:
  bool ShouldMove() const;
  Vector2 Axes(Vector2 v) const;

  bool pressed_ = false;
  bool dragging_ = false;
  bool moving_ = false;  // momentum or spring still running
  Vector2 velocity_;     // units per second
};

// Put on the items of a scroll view: forwards their press, drag and scroll
// to the nearest scroll view above them.
class UIDragScrollView : public Component, public IUIEventReceiver {
 public:
  UIScrollView* scrollView() const;

  void OnPress(bool isPressed) override;
  void OnDrag(Vector2 delta) override;
  void OnScroll(float delta) override;
};

}  // namespace tessera::engine
