#pragma once
// UIPanel: draws the widgets below it (down to the next panel) in depth
// order, batched into draw calls by texture, optionally clipped to a
// rectangle. Panels order among themselves by depth; a panel's opacity
// multiplies into everything below it.
//
// Each frame (late step) the panel collects its widgets, refills those that
// changed and rebuilds its draw calls when anything it draws changed
// (geometry, placement, opacity, order, membership). Render queues: with
// Automatic the panels, in depth order, take consecutive queues from 3000;
// with StartAt the panel's draw calls take startingRenderQueue, +1, +2 ...;
// with Explicit all take startingRenderQueue.
//
// Clipping: the region (centre x, y and size w, h in the panel's local
// units) plus clipOffset. SoftClip clips drawing and hit tests;
// ConstrainButDontClip only bounds scroll views. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "engine/bundle/template_setters.h"
#include "engine/math/vector.h"
#include "engine/ui/ui_rect.h"

namespace tessera::engine {

class UIDrawCall;
class UIWidget;

class UIPanel : public UIRect, public TemplateConfigurable {
 public:
  enum class Clipping { None, SoftClip, ConstrainButDontClip };
  enum class RenderQueue { Automatic, StartAt, Explicit };

  UIPanel();
  ~UIPanel() override;

  float alpha() const override { return alpha_; }
  void set_alpha(float a) override;
  int depth() const { return depth_; }
  void set_depth(int depth);
  int sortingOrder() const { return sortingOrder_; }
  void set_sortingOrder(int order);

  Clipping clipping() const { return clipping_; }
  void set_clipping(Clipping c);
  bool hasClipping() const { return clipping_ == Clipping::SoftClip; }
  // (centre x, centre y, width, height) in local units.
  Vector4 baseClipRegion() const { return baseClipRegion_; }
  void set_baseClipRegion(Vector4 region);
  Vector2 clipOffset() const { return clipOffset_; }
  void set_clipOffset(Vector2 offset);
  Vector2 clipSoftness() const { return clipSoftness_; }
  void set_clipSoftness(Vector2 softness) { clipSoftness_ = softness; }
  // The region with the offset applied; without clipping the whole view.
  Vector4 finalClipRegion() const;
  // Called whenever the clip offset moves (scroll views move it).
  std::function<void(UIPanel&)> onClipMove;

  RenderQueue renderQueue() const { return renderQueue_; }
  void set_renderQueue(RenderQueue mode);
  // The first render queue of this panel's draw calls.
  int startingRenderQueue() const;
  void set_startingRenderQueue(int queue);

  Corners localCorners() const override;

  // True when `world` lies inside the clip region (always without clipping).
  bool IsVisible(Vector3 world) const;
  // True when the point is visible through this panel and every panel above it.
  bool IsVisibleInHierarchy(Vector3 world) const;

  // The widgets drawn by this panel at the last rebuild, in drawing order.
  const std::vector<UIWidget*>& widgets() const { return widgets_; }
  const std::vector<std::shared_ptr<UIDrawCall>>& drawCalls() const { return drawCalls_; }
  // Forces a rebuild in the next late step.
  void SetDirty() { dirty_ = true; }
  // Collects, refills and rebuilds now (the late step does the same).
  void Refresh();

  // The panel at or above `object`; with createIfMissing, one is added to
  // the interface root's object when none exists.
  static UIPanel* Find(const SceneObject* object, bool createIfMissing = false);
  // Enabled panels, by depth (then creation).
  static std::vector<UIPanel*> list();
  // Every panel rebuilds at its next late step.
  static void RebuildAllDrawCalls();

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  void OnDestroy() override;
  bool SetTemplateProperty(std::string_view name, const TemplateValue& value) override;

 private:
  friend class UIDrawCall;
  void Collect(SceneObject& object, std::vector<UIWidget*>& out, bool isSelf);
  void RebuildDrawCalls();
  void ReleaseDrawCalls();

  float alpha_ = 1;
  int depth_ = 0;
  int sortingOrder_ = 0;
  Clipping clipping_ = Clipping::None;
  Vector4 baseClipRegion_{0, 0, 300, 200};
  Vector2 clipOffset_;
  Vector2 clipSoftness_{4, 4};
  RenderQueue renderQueue_ = RenderQueue::Automatic;
  int startingRenderQueue_ = 3000;
  bool dirty_ = true;
  uint64_t order_ = 0;  // creation order, for equal depths
  std::vector<UIWidget*> widgets_;
  std::vector<UIWidget*> collected_;
  std::vector<std::shared_ptr<UIDrawCall>> drawCalls_;
};

}  // namespace tessera::engine
