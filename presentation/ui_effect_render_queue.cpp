/*
 * Keeps effect renderers drawn and clipped in step with the interface panel they are shown in.
 * Attaching gathers the renderers once into a weak list, which clipping, queue updates and
 * destruction then share. Depth and clip range are computed only on attaching or on an explicit
 * call, while the render queue is compared every frame and written when it changes.
 */
#include "presentation/ui_effect_render_queue.h"

#include "engine/render/camera.h"
#include "engine/render/layer.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_sprite.h"

namespace tessera {
namespace {

// Walks depth first, an object's own renderers before those of its children. A destroyed child is
// skipped with its whole subtree.
void Collect(engine::SceneObject& object, std::vector<std::weak_ptr<engine::Renderer>>& out) {
  for (engine::Renderer* r : object.GetComponents<engine::Renderer>()) {
    out.push_back(std::static_pointer_cast<engine::Renderer>(r->shared_from_this()));
  }
  for (const auto& child : object.children()) {
    if (!child->IsDestroyed()) Collect(*child, out);
  }
}

// Position of `object` among its parent's children (0 for a root).
int SiblingIndex(const engine::SceneObject& object) {
  const engine::SceneObject* parent = object.parent();
  if (!parent) return 0;
  const auto& children = parent->children();
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i].get() == &object) return int(i);
  }
  return 0;
}

}  // namespace

// Runs once per component; renderers added below the object later do not enter the list.
void UIEffectRenderQueue::CollectRenderers() {
  if (collected_) return;
  collected_ = true;
  Collect(*sceneObject(), renderers_);
}

void UIEffectRenderQueue::set_attachSceneObject(engine::SceneObject* go) {
  attach_ = go;
  CollectRenderers();
  if (!go) return;
  // A sprite is preferred to a label. With no widget remembered, EnclosingPanel searches from the
  // attached object instead.
  engine::UIWidget* w = go->GetComponent<engine::UISprite>();
  if (!w) w = go->GetComponent<engine::UILabel>();
  if (w) widget_ = w;
  RecaluatePanelDepth();
  RecalculateEffectRegion();
}

engine::UIPanel* UIEffectRenderQueue::EnclosingPanel() const {
  if (engine::UIWidget* w = widget_.get()) return w->panel();
  engine::SceneObject* go = attach_.get();
  return go ? engine::UIPanel::Find(go) : nullptr;
}

void UIEffectRenderQueue::RecaluatePanelDepth() {
  engine::UIPanel* enclosing = EnclosingPanel();
  // The own panel must not count as the enclosing one, or each call would add to its own depth.
  const int base = enclosing && enclosing != panel_.get() ? enclosing->depth() : 0;
  engine::UIPanel* own = sceneObject()->GetComponent<engine::UIPanel>();
  if (!own) own = sceneObject()->AddComponent<engine::UIPanel>();
  panel_ = own;
  const engine::SceneObject* parent = sceneObject()->parent();
  // The parent's place among its siblings sets the offset, not this object's. With an enclosing
  // depth of 10 and a parent that is the third child (index 2), the depth is 10 + 2 + 1 = 13.
  own->set_depth(base + (parent ? SiblingIndex(*parent) + 1 : 1));
}

void UIEffectRenderQueue::RecalculateEffectRegion() {
  CollectRenderers();
  engine::Vector4 range{-1, -1, 1, 1};
  engine::UIPanel* enclosing = EnclosingPanel();
  if (needClip && enclosing) {
    const int layer = engine::GetLayer(*enclosing->sceneObject());
    engine::Camera* camera = nullptr;
    // The first camera that sees the panel's layer is used; if none does, the range stays the
    // whole view.
    for (engine::Camera* c : engine::Camera::allCameras()) {
      if (c->CanSeeLayer(layer)) {
        camera = c;
        break;
      }
    }
    if (camera) {
      const auto corners = enclosing->worldCorners();
      const engine::Vector3 a = camera->WorldToViewportPoint(corners[0]);
      const engine::Vector3 b = camera->WorldToViewportPoint(corners[2]);
      // Maps 0..1 to -1..1: 0.25 becomes -0.5 and 0.75 becomes 0.5.
      range = {2 * a.x - 1, 2 * a.y - 1, 2 * b.x - 1, 2 * b.y - 1};
    }
  }
  for (const auto& weak : renderers_) {
    if (auto r = weak.lock(); engine::IsAlive(r.get())) {
      for (const auto& material : r->materials()) {
        if (material) material->SetVector("_ClipRange", range);
      }
    }
  }
}

void UIEffectRenderQueue::UpdateRenderQ(int q) {
  // Update calls this every frame, so the materials are only touched when the queue really
  // differs.
  if (q == renderQ) return;
  renderQ = q;
  CollectRenderers();
  for (const auto& weak : renderers_) {
    if (auto r = weak.lock(); engine::IsAlive(r.get())) {
      for (const auto& material : r->materials()) {
        if (material) material->set_renderQueue(q);
      }
    }
  }
}

void UIEffectRenderQueue::Update() {
  if (engine::UIPanel* own = panel_.get()) UpdateRenderQ(own->startingRenderQueue());
}

void UIEffectRenderQueue::OnDestroy() {
  for (const auto& weak : renderers_) {
    // No IsAlive test here, unlike above: renderers destroyed along with this object must still
    // have their materials released.
    if (auto r = weak.lock()) {
      for (const auto& material : r->materials()) {
        if (material) material->Destroy();
      }
    }
  }
}

}  // namespace tessera
