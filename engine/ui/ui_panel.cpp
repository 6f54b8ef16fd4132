/*
 * Turns the widgets below a panel into world-space draw calls. Refresh gathers and sorts the
 * widgets, compares them with what was last drawn, and calls RebuildDrawCalls only when something
 * differs. Most setters just set dirty_ or invalidate the render queues, so their effect waits for
 * the next refresh or queue assignment. Enabled panels sit in one per-engine list, which OnEnable
 * fills and OnDisable, OnDestroy and the destructor empty.
 */
#include "engine/ui/ui_panel.h"

#include <algorithm>

#include "engine/core/per_engine.h"
#include "engine/render/screen.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_draw_call.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/ui_widget.h"

namespace tessera::engine {
namespace {

// The list holds plain pointers and owns nothing, so a panel has to erase itself before it dies.
// nextOrder only grows, which keeps creation order unique.
struct Panels {
  std::vector<UIPanel*> enabled;
  uint64_t nextOrder = 0;
};
Panels& State() { return PerEngine<Panels>(); }

using Basis = std::array<Vector3, 4>;  // origin and the images of the three unit axes

// Subtracting the origin leaves pure direction vectors, so a vertex can be placed with three
// multiplications and additions instead of a transform call each.
Basis BasisOf(const Transform& t) {
  const Vector3 o = t.TransformPoint({0, 0, 0});
  return {o, t.TransformPoint({1, 0, 0}) - o, t.TransformPoint({0, 1, 0}) - o, t.TransformPoint({0, 0, 1}) - o};
}

float ParentAlpha(const UIWidget& w) {
  const UIRect* p = w.parentRect();
  return p ? p->finalAlpha() : 1.0f;
}

}  // namespace

UIPanel::UIPanel() : order_(State().nextOrder++) {}

UIPanel::~UIPanel() { std::erase(State().enabled, this); }

void UIPanel::set_alpha(float a) {
  a = std::clamp(a, 0.0f, 1.0f);
  if (a != alpha_) alpha_ = a, dirty_ = true;
}

void UIPanel::set_depth(int depth) {
  if (depth == depth_) return;
  depth_ = depth;
  UIDrawCall::InvalidateRenderQueues();
}

void UIPanel::set_sortingOrder(int order) { sortingOrder_ = order; }

void UIPanel::set_clipping(Clipping c) {
  if (c != clipping_) clipping_ = c, dirty_ = true;
}

void UIPanel::set_baseClipRegion(Vector4 region) {
  if (!(region == baseClipRegion_)) baseClipRegion_ = region, dirty_ = true;
}

// The offset is stored before onClipMove runs, so the handler reads the new value; an equal offset
// returns early and does not call it.
void UIPanel::set_clipOffset(Vector2 offset) {
  if (offset == clipOffset_) return;
  clipOffset_ = offset;
  dirty_ = true;
  if (onClipMove) onClipMove(*this);
}

void UIPanel::set_renderQueue(RenderQueue mode) {
  renderQueue_ = mode;
  UIDrawCall::InvalidateRenderQueues();
}

// Queues are assigned lazily: setters only invalidate them, so the assignment is requested here
// before the field is read.
int UIPanel::startingRenderQueue() const {
  UIDrawCall::AssignRenderQueues();
  return startingRenderQueue_;
}

void UIPanel::set_startingRenderQueue(int queue) {
  startingRenderQueue_ = queue;
  UIDrawCall::InvalidateRenderQueues();
}

// ConstrainButDontClip also returns the configured region here, although hasClipping is false for
// it.
Vector4 UIPanel::finalClipRegion() const {
  if (clipping_ != Clipping::None) {
    return {baseClipRegion_.x + clipOffset_.x, baseClipRegion_.y + clipOffset_.y, baseClipRegion_.z,
            baseClipRegion_.w};
  }
  const UIRoot* r = root();
  const Vector2 view = r ? r->viewSize() : Vector2{float(Screen::width()), float(Screen::height())};
  return {clipOffset_.x, clipOffset_.y, view.x, view.y};
}

UIRect::Corners UIPanel::localCorners() const {
  const Vector4 c = finalClipRegion();
  // Centre and size become edges: the default region 0, 0, 300, 200 gives x from -150 to 150 and y
  // from -100 to 100.
  const float x0 = c.x - c.z * 0.5f, x1 = c.x + c.z * 0.5f, y0 = c.y - c.w * 0.5f, y1 = c.y + c.w * 0.5f;
  return {Vector3{x0, y0, 0}, Vector3{x0, y1, 0}, Vector3{x1, y1, 0}, Vector3{x1, y0, 0}};
}

// The test runs in local space, so it follows the panel's rotation and scale; points exactly on
// the edge count as visible.
bool UIPanel::IsVisible(Vector3 world) const {
  if (!hasClipping()) return true;
  const Vector3 local = transform().InverseTransformPoint(world);
  const Vector4 c = finalClipRegion();
  return std::abs(local.x - c.x) <= c.z * 0.5f && std::abs(local.y - c.y) <= c.w * 0.5f;
}

bool UIPanel::IsVisibleInHierarchy(Vector3 world) const {
  // The search resumes at the parent object, since starting at the panel's own object would find
  // the same panel forever.
  for (const UIPanel* p = this; p; p = p->sceneObject() ? Find(p->sceneObject()->parent()) : nullptr) {
    if (!p->IsVisible(world)) return false;
  }
  return true;
}

// With createIfMissing the result can still be null, when no root lies at or above the object.
UIPanel* UIPanel::Find(const SceneObject* object, bool createIfMissing) {
  for (const SceneObject* o = object; o; o = o->parent()) {
    if (auto* panel = o->GetComponent<UIPanel>()) return panel;
  }
  if (!createIfMissing) return nullptr;
  UIRoot* r = UIRoot::Find(object);
  return r ? r->sceneObject()->AddComponent<UIPanel>() : nullptr;
}

// Sorts a copy, leaving the shared list in the order panels were enabled.
std::vector<UIPanel*> UIPanel::list() {
  std::vector<UIPanel*> out = State().enabled;
  std::stable_sort(out.begin(), out.end(), [](const UIPanel* a, const UIPanel* b) {
    return a->depth_ != b->depth_ ? a->depth_ < b->depth_ : a->order_ < b->order_;
  });
  return out;
}

void UIPanel::RebuildAllDrawCalls() {
  for (UIPanel* p : State().enabled) p->dirty_ = true;
}

void UIPanel::OnEnable() {
  // Guards against a second entry if the panel is already listed.
  if (std::find(State().enabled.begin(), State().enabled.end(), this) == State().enabled.end()) {
    State().enabled.push_back(this);
  }
  dirty_ = true;
  UIDrawCall::InvalidateRenderQueues();
}

void UIPanel::OnDisable() {
  std::erase(State().enabled, this);
  ReleaseDrawCalls();
}

void UIPanel::OnDestroy() {
  std::erase(State().enabled, this);
  ReleaseDrawCalls();
}

// dirty_ is set so that the first refresh after enabling again rebuilds from nothing.
void UIPanel::ReleaseDrawCalls() {
  drawCalls_.clear();
  widgets_.clear();
  dirty_ = true;
  UIDrawCall::InvalidateRenderQueues();
}

void UIPanel::LateUpdate() { Refresh(); }

// An inactive or destroyed object cuts off its whole subtree. isSelf lets the starting object
// through, as its own panel would otherwise end the walk at once.
void UIPanel::Collect(SceneObject& object, std::vector<UIWidget*>& out, bool isSelf) {
  if (!object.activeSelf() || object.IsDestroyed()) return;
  if (!isSelf && object.GetComponent<UIPanel>()) return;  // drawn by that panel
  for (const auto& c : object.components()) {
    auto* w = dynamic_cast<UIWidget*>(c.get());
    if (w && w->enabled() && !w->IsDestroyed()) out.push_back(w);
  }
  for (const auto& child : object.children()) Collect(*child, out, false);
}

void UIPanel::Refresh() {
  if (!sceneObject() || !isActiveAndEnabled()) return;
  collected_.clear();
  Collect(*sceneObject(), collected_, true);
  // The stable sort keeps widgets of equal depth in hierarchy order, parents before children.
  std::stable_sort(collected_.begin(), collected_.end(),
                   [](const UIWidget* a, const UIWidget* b) { return a->depth_ < b->depth_; });
  // Comparing the lists in order catches added, removed and reordered widgets alike.
  bool rebuild = dirty_ || collected_ != widgets_;
  for (UIWidget* w : collected_) {
    // Called for every widget even once a rebuild is certain, because it also refills the geometry
    // that the rebuild copies.
    if (w->UpdateGeometry()) rebuild = true;
    if (!rebuild && (BasisOf(w->transform()) != w->drawnBasis_ || ParentAlpha(*w) != w->drawnAlpha_)) rebuild = true;
  }
  // Must precede the rebuild, which walks widgets_; swapping also keeps both buffers' capacity for
  // the next frame.
  widgets_.swap(collected_);
  if (rebuild) RebuildDrawCalls();
  dirty_ = false;
}

void UIPanel::RebuildDrawCalls() {
  std::vector<std::shared_ptr<UIDrawCall>> old;
  old.swap(drawCalls_);
  size_t reused = 0;
  UIDrawCall* current = nullptr;
  // Only neighbours in drawing order share a draw call, since merging further apart would break
  // depth order: textures A, A, B, A give three calls. Earlier draw calls are recycled front to
  // back and reset only when texture or material differs.
  auto batch = [&](const std::shared_ptr<Texture>& texture, const std::shared_ptr<Material>& material,
                   int depth) -> UIDrawCall& {
    if (current && current->Matches(texture, material)) return *current;
    std::shared_ptr<UIDrawCall> dc;
    if (reused < old.size()) {
      dc = old[reused++];
      if (!dc->Matches(texture, material)) dc->Reset(texture, material);
    } else {
      dc = std::make_shared<UIDrawCall>(this, texture, material);
    }
    dc->geometry_.Clear();
    dc->depthStart_ = depth;
    drawCalls_.push_back(dc);
    current = dc.get();
    return *dc;
  };
  // Applies only the opacity from above the widget; the factor is recorded in drawnAlpha_, so
  // Refresh can notice when it changes.
  auto append = [](UIDrawCall& dc, const UIGeometry& g, const Basis& b, float alpha) {
    auto& out = dc.geometry_;
    for (const Vector3& v : g.verts) out.verts.push_back(b[0] + b[1] * v.x + b[2] * v.y + b[3] * v.z);
    out.uvs.insert(out.uvs.end(), g.uvs.begin(), g.uvs.end());
    for (Color c : g.cols) {
      c.a *= alpha;
      out.cols.push_back(c);
    }
  };

  for (UIWidget* w : widgets_) {
    const Basis basis = BasisOf(w->transform());
    const float alpha = ParentAlpha(*w);
    w->drawnBasis_ = basis;
    w->drawnAlpha_ = alpha;
    if (!w->geometry().empty()) {
      UIDrawCall& dc = batch(w->mainTexture(), w->material(), w->depth_);
      append(dc, w->geometry(), basis, alpha);
      dc.depthEnd_ = w->depth_;
    }
    // Extra geometry follows the widget's own, so it draws on top, and a different texture starts
    // a new batch.
    if (const UIGeometry* extra = w->extraGeometry(); extra && !extra->empty()) {
      UIDrawCall& dc = batch(w->extraTexture(), nullptr, w->depth_);
      append(dc, *extra, basis, alpha);
      dc.depthEnd_ = w->depth_;
    }
  }

  Rect clip;
  if (hasClipping()) {
    // The clip rectangle is the axis-aligned world box around the four corners.
    const Corners c = worldCorners();
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Vector3& v : c) {
      x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    }
    clip = {x0, y0, x1 - x0, y1 - y0};
  }
  for (auto& dc : drawCalls_) {
    dc->clipped_ = hasClipping();
    dc->clipRect_ = clip;
    dc->clipSoftness_ = clipSoftness_;
    dc->Commit();
  }
  UIDrawCall::InvalidateRenderQueues();
}

// Values pass through the setters, so clamping and invalidation apply as usual. Enum numbers are
// clamped first: 7 becomes 2. An unknown name returns false.
bool UIPanel::SetTemplateProperty(std::string_view name, const TemplateValue& v) {
  if (name == "depth") set_depth(v.AsInt(depth_));
  else if (name == "alpha") set_alpha(v.AsFloat(alpha_));
  else if (name == "clipping") set_clipping(static_cast<Clipping>(std::clamp(v.AsInt(), 0, 2)));
  else if (name == "baseClipRegion") set_baseClipRegion(v.AsVector4(baseClipRegion_));
  else if (name == "clipOffset") set_clipOffset(v.AsVector2(clipOffset_));
  else if (name == "clipSoftness") set_clipSoftness(v.AsVector2(clipSoftness_));
  else if (name == "renderQueue") set_renderQueue(static_cast<RenderQueue>(std::clamp(v.AsInt(), 0, 2)));
  else if (name == "startingRenderQueue") set_startingRenderQueue(v.AsInt(startingRenderQueue_));
  else if (name == "sortingOrder") set_sortingOrder(v.AsInt(sortingOrder_));
  else return false;
  return true;
}

}  // namespace tessera::engine
