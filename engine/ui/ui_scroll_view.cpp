/*
 * Scrolls a panel's content by moving its object, with drags, wheel steps, momentum and the spring
 * all ending in MoveRelative. Press and Drag build up a velocity; the release decides whether
 * LateUpdate has to carry on, and LateUpdate runs until the content rests. Limits come from
 * ConstrainOffset, which compares the clip region with the widgets' bounds. Those bounds are
 * gathered afresh on each request by walking the whole subtree, so they follow added or hidden
 * items but cost more as the content grows.
 */
#include "engine/ui/ui_scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/ui_widget.h"

namespace tessera::engine {
namespace {

constexpr float kMomentumDamping = 9;  // per second
constexpr float kSpringStrength = 13;  // per second
constexpr float kStopSpeed = 1;        // units per second

void GrowBounds(const SceneObject& object, const Transform& space, Vector4& b, bool& any) {
  // An inactive object hides its whole subtree, whereas a disabled widget further down is left out
  // alone and its children still count.
  if (!object.activeSelf()) return;
  for (const auto& c : object.components()) {
    const auto* w = dynamic_cast<const UIWidget*>(c.get());
    if (!w || !w->enabled() || w->IsDestroyed()) continue;
    for (const Vector3& corner : w->worldCorners()) {
      const Vector3 p = space.InverseTransformPoint(corner);
      // The first corner replaces the box instead of growing it, so the initial value of b can't
      // pull the bounds towards the origin.
      if (!any) {
        b = {p.x, p.y, p.x, p.y};
        any = true;
      }
      b.x = std::min(b.x, p.x), b.y = std::min(b.y, p.y), b.z = std::max(b.z, p.x), b.w = std::max(b.w, p.y);
    }
  }
  for (const auto& child : object.children()) GrowBounds(*child, space, b, any);
}

}  // namespace

UIPanel* UIScrollView::panel() const { return sceneObject() ? sceneObject()->GetComponent<UIPanel>() : nullptr; }

Vector4 UIScrollView::bounds() const {
  Vector4 b;
  bool any = false;
  // Starting at the children leaves out widgets on the view's own object, such as a background.
  for (const auto& child : sceneObject()->children()) GrowBounds(*child, transform(), b, any);
  return b;
}

bool UIScrollView::canMoveHorizontally() const { return movement != Movement::Vertical; }
bool UIScrollView::canMoveVertically() const { return movement != Movement::Horizontal; }

Vector2 UIScrollView::Axes(Vector2 v) const {
  if (!canMoveHorizontally()) v.x = 0;
  if (!canMoveVertically()) v.y = 0;
  return v;
}

void UIScrollView::MoveRelative(Vector2 delta) {
  delta = Axes(delta);
  if (delta.x == 0 && delta.y == 0) return;
  Vector3 pos = transform().localPosition();
  transform().set_localPosition({pos.x + delta.x, pos.y + delta.y, pos.z});
  if (UIPanel* p = panel()) p->set_clipOffset(p->clipOffset() - delta);
}

// Works in the panel's local units, where the bounds stay fixed and the clip region moves. Content
// from 0 to 500 with a window from -30 to 170 gives -30; MoveRelative(-30) then shifts the clip
// offset by +30, and the window spans 0 to 200.
Vector2 UIScrollView::ConstrainOffset() const {
  const UIPanel* p = panel();
  if (!p) return {};
  const Vector4 clip = p->finalClipRegion();
  const Vector4 b = bounds();
  const float cx0 = clip.x - clip.z * 0.5f, cx1 = clip.x + clip.z * 0.5f;
  const float cy0 = clip.y - clip.w * 0.5f, cy1 = clip.y + clip.w * 0.5f;
  Vector2 move;  // how far the content must move
  // Content at least as wide as the window can overshoot on one side only, so one branch is
  // enough.
  if (b.z - b.x >= cx1 - cx0) {
    if (cx0 < b.x) move.x = cx0 - b.x;
    else if (cx1 > b.z) move.x = cx1 - b.z;
  } else {
    move.x = cx0 - b.x;
  }
  if (b.w - b.y >= cy1 - cy0) {
    if (cy1 > b.w) move.y = cy1 - b.w;
    else if (cy0 < b.y) move.y = cy0 - b.y;
  } else {
    move.y = cy1 - b.w;
  }
  return Axes(move);
}

bool UIScrollView::RestrictWithinBounds(bool instant) {
  const Vector2 move = ConstrainOffset();
  if (move.Magnitude() < 0.01f) return false;
  if (instant || dragEffect != DragEffect::MomentumAndSpring) {
    MoveRelative(move);
  } else {
    // The velocity is left alone here; LateUpdate clears it once the spring takes over.
    moving_ = true;  // the late step springs it back
  }
  return true;
}

void UIScrollView::ResetPosition() {
  const UIPanel* p = panel();
  if (!p) return;
  const Vector4 clip = p->finalClipRegion();
  const Vector4 b = bounds();
  MoveRelative({clip.x - clip.z * 0.5f - b.x, clip.y + clip.w * 0.5f - b.w});
  // Leftover momentum would otherwise carry the content away from its start in the next late step.
  velocity_ = {};
}

void UIScrollView::SetDragAmount(float x, float y) {
  const UIPanel* p = panel();
  if (!p) return;
  x = std::clamp(x, 0.0f, 1.0f), y = std::clamp(y, 0.0f, 1.0f);
  const Vector4 clip = p->finalClipRegion();
  const Vector4 b = bounds();
  // Content that fits has a range of 0, so any fraction shows its start. With content 500 wide and
  // a window of 200, the range is 300 and x = 0.5 puts the window's left edge 150 units into the
  // content.
  const float rangeX = std::max(0.0f, (b.z - b.x) - clip.z), rangeY = std::max(0.0f, (b.w - b.y) - clip.w);
  // Where the window's left and top edges should be.
  const float left = b.x + rangeX * x, top = b.w - rangeY * y;
  MoveRelative({clip.x - clip.z * 0.5f - left, clip.y + clip.w * 0.5f - top});
}

bool UIScrollView::ShouldMove() const {
  if (!disableDragIfFits) return true;
  const UIPanel* p = panel();
  if (!p) return false;
  const Vector4 clip = p->finalClipRegion();
  const Vector4 b = bounds();
  return (canMoveHorizontally() && b.z - b.x > clip.z) || (canMoveVertically() && b.w - b.y > clip.w);
}

void UIScrollView::Press(bool pressed) {
  if (pressed) {
    pressed_ = true;
    // Pressing catches content that is still gliding or springing, and keeps the old speed out of
    // the new drag.
    velocity_ = {};
    moving_ = false;
    return;
  }
  pressed_ = false;
  const bool wasDragging = dragging_;
  dragging_ = false;
  if (dragEffect == DragEffect::None) velocity_ = {};
  moving_ = velocity_.Magnitude() > kStopSpeed;
  // Must follow the assignment of moving_: a slow release outside the bounds sets it to false, and
  // RestrictWithinBounds sets it back to true so that the spring runs.
  if (restrictWithinPanel) RestrictWithinBounds(dragEffect == DragEffect::None);
  if (wasDragging && onDragFinished) onDragFinished();
}

void UIScrollView::Drag(Vector2 screenDelta) {
  if (!pressed_ || !ShouldMove()) return;
  // The first movement after a press starts the drag, so a press without movement fires neither
  // drag callback.
  if (!dragging_) {
    dragging_ = true;
    if (onDragStarted) onDragStarted();
  }
  const Vector2 delta = Axes(screenDelta * UIRoot::GetPixelSizeAdjustment(sceneObject()));
  MoveRelative(delta);
  const float dt = Engine::Current().time().unscaledDeltaTime();
  // Averages the old velocity with this step's speed to smooth out uneven input. Steps of 10 units
  // in 0.02 s are 500 units per second: from rest the velocity becomes 250, then 375. A zero time
  // step is skipped because of the division.
  if (dt > 0) velocity_ = velocity_ * 0.5f + delta * (0.5f / dt);
}

void UIScrollView::Scroll(float delta) {
  const UIPanel* p = panel();
  if (!p || !ShouldMove()) return;
  // One wheel step with factor 0.25 and a window 200 high moves the content 50 units. Unrestricted
  // views scroll vertically.
  const Vector4 clip = p->finalClipRegion();
  // Wheel up moves the content down (towards its start).
  MoveRelative(canMoveVertically() ? Vector2{0, -delta * scrollWheelFactor * clip.w}
                                   : Vector2{delta * scrollWheelFactor * clip.z, 0});
  if (restrictWithinPanel) RestrictWithinBounds(true);
}

void UIScrollView::LateUpdate() {
  if (pressed_ || !moving_) return;
  const float dt = Engine::Current().time().unscaledDeltaTime();
  bool still = true;
  if (velocity_.Magnitude() > kStopSpeed) {
    MoveRelative(velocity_ * dt);
    // Exponential decay depends on elapsed time and not on the frame rate: after 0.1 s about 41%
    // of the speed is left.
    velocity_ = velocity_ * std::exp(-kMomentumDamping * dt);
    if (onMomentumMove) onMomentumMove();
    still = false;
  } else {
    velocity_ = {};
  }
  if (restrictWithinPanel) {
    const Vector2 move = ConstrainOffset();
    if (move.Magnitude() >= 0.5f) {
      if (dragEffect == DragEffect::MomentumAndSpring) {
        // Covers a time-based share of the remaining distance: at 0.05 s per frame about 48%, so
        // 100 units shrink to about 52. Clearing the velocity keeps momentum from pushing against
        // the spring.
        MoveRelative(move * (1 - std::exp(-kSpringStrength * dt)));
        velocity_ = {};
      } else {
        MoveRelative(move);
      }
      still = false;
    } else if (move.Magnitude() > 0) {
      // The spring alone would only approach the edge, so the last half unit is covered in one
      // move and the view can come to rest.
      MoveRelative(move);
    }
  }
  if (still) {
    moving_ = false;
    if (onStoppedMoving) onStoppedMoving();
  }
}

bool UIScrollView::SetTemplateProperty(std::string_view name, const TemplateValue& v) {
  if (name == "movement") movement = static_cast<Movement>(std::clamp(v.AsInt(), 0, 2));
  else if (name == "dragEffect") dragEffect = static_cast<DragEffect>(std::clamp(v.AsInt(), 0, 2));
  else if (name == "restrictWithinPanel") restrictWithinPanel = v.AsBool(restrictWithinPanel);
  else if (name == "disableDragIfFits") disableDragIfFits = v.AsBool(disableDragIfFits);
  else if (name == "scrollWheelFactor") scrollWheelFactor = v.AsFloat(scrollWheelFactor);
  else return false;
  return true;
}

UIScrollView* UIDragScrollView::scrollView() const {
  // The search includes this object itself.
  for (SceneObject* o = sceneObject(); o; o = o->parent()) {
    if (auto* view = o->GetComponent<UIScrollView>()) return view;
  }
  return nullptr;
}

void UIDragScrollView::OnPress(bool isPressed) {
  // If the nearest view is inactive the press is dropped; it isn't passed on to a view further up.
  if (UIScrollView* view = scrollView(); view && view->isActiveAndEnabled()) view->Press(isPressed);
}

void UIDragScrollView::OnDrag(Vector2 delta) {
  if (UIScrollView* view = scrollView(); view && view->isActiveAndEnabled()) view->Drag(delta);
}

void UIDragScrollView::OnScroll(float delta) {
  if (UIScrollView* view = scrollView(); view && view->isActiveAndEnabled()) view->Scroll(delta);
}

}  // namespace tessera::engine
