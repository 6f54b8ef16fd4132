/*
 * Keeps a widget's size, pivot, colour and depth and turns changes into work for its panel.
 * Changes that affect vertices go through MarkAsChanged, which sets changed_ and dirties the
 * panel; a depth change only dirties the panel. UpdateGeometry later clears the flag and calls
 * OnFill once, however many changes came before.
 */
#include "engine/ui/ui_widget.h"

#include <algorithm>
#include <limits>

#include "engine/scene/scene_object.h"
#include "engine/ui/ui_panel.h"

namespace tessera::engine {

void UIWidget::set_depth(int depth) {
  if (depth == depth_) return;
  depth_ = depth;
  SetPanelDirty();
}

void UIWidget::SetDimensions(int width, int height) {
  // Raised before the comparison, so asking for 0 on a side already at 2 counts as no change.
  width = std::max(width, 2);
  height = std::max(height, 2);
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  MarkAsChanged();
}

Vector2 UIWidget::PivotOffset(Pivot pivot) {
  // The enum runs row by row from the top left, so i % 3 is the column and i / 3 the row. Right is
  // 5: column 2 gives x = 1, row 1 gives y = 0.5.
  const int i = static_cast<int>(pivot);
  const float x = i % 3 == 0 ? 0.0f : i % 3 == 1 ? 0.5f : 1.0f;
  const float y = i / 3 == 0 ? 1.0f : i / 3 == 1 ? 0.5f : 0.0f;
  return {x, y};
}

void UIWidget::set_pivot(Pivot pivot) {
  if (pivot == pivot_) return;
  pivot_ = pivot;
  MarkAsChanged();
}

void UIWidget::set_color(Color c) {
  if (c == color_) return;
  color_ = c;
  MarkAsChanged();
}

void UIWidget::set_alpha(float a) {
  Color c = color_;
  c.a = std::clamp(a, 0.0f, 1.0f);
  set_color(c);
}

bool UIWidget::isVisible() const {
  return isActiveAndEnabled() && finalAlpha() > 0.001f;
}

Vector4 UIWidget::drawingDimensions() const {
  const Vector2 p = pivotOffset();
  // A 100 by 40 box with pivot TopLeft, offset (0, 1), spans (0, -40) to (100, 0).
  const float x0 = -p.x * static_cast<float>(width_), y0 = -p.y * static_cast<float>(height_);
  return {x0, y0, x0 + static_cast<float>(width_), y0 + static_cast<float>(height_)};
}

UIRect::Corners UIWidget::localCorners() const {
  const Vector4 d = drawingDimensions();
  return {Vector3{d.x, d.y, 0}, Vector3{d.x, d.w, 0}, Vector3{d.z, d.w, 0}, Vector3{d.z, d.y, 0}};
}

void UIWidget::SetRect(float x, float y, float width, float height) {
  // Sizing comes first because the position below uses the stored size, which is rounded and at
  // least 2.
  SetDimensions(static_cast<int>(width + 0.5f), static_cast<int>(height + 0.5f));
  const Vector2 p = pivotOffset();
  Vector3 pos = transform().localPosition();
  pos.x = x + p.x * static_cast<float>(width_);
  pos.y = y + p.y * static_cast<float>(height_);
  transform().set_localPosition(pos);
}

UIPanel* UIWidget::panel() const { return UIPanel::Find(sceneObject()); }

int UIWidget::raycastDepth() const {
  const UIPanel* p = panel();
  // Computed in 64 bits so a large panel depth cannot overflow before the clamp. Panel 2 with
  // widget 5 gives 2005.
  const int64_t d = int64_t(p ? p->depth() : 0) * 1000 + depth_;
  return static_cast<int>(std::clamp<int64_t>(d, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void UIWidget::MarkAsChanged() {
  changed_ = true;
  SetPanelDirty();
}

void UIWidget::SetPanelDirty() {
  // Setters may run before the widget has a scene object, and then there is no panel to look for.
  if (UIPanel* p = sceneObject() ? panel() : nullptr) p->SetDirty();
}

bool UIWidget::UpdateGeometry() {
  if (!changed_) return false;
  // Cleared before OnFill, so a MarkAsChanged made during the fill survives until the next update.
  changed_ = false;
  geometry_.Clear();
  OnFill(geometry_);
  return true;
}

void UIWidget::Start() { UIPanel::Find(sceneObject(), true); }

void UIWidget::OnEnable() { MarkAsChanged(); }
void UIWidget::OnDisable() { SetPanelDirty(); }

bool UIWidget::SetTemplateProperty(std::string_view name, const TemplateValue& v) {
  // The pivot number is clamped to 0..8, so the cast yields one of the nine enumerators.
  if (name == "depth") set_depth(v.AsInt(depth_));
  else if (name == "width") set_width(v.AsInt(width_));
  else if (name == "height") set_height(v.AsInt(height_));
  else if (name == "pivot") set_pivot(static_cast<Pivot>(std::clamp(v.AsInt(), 0, 8)));
  else if (name == "color") set_color(v.AsColor(color_));
  else if (name == "alpha") set_alpha(v.AsFloat(color_.a));
  else return false;
  return true;
}

}  // namespace tessera::engine
