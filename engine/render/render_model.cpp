/*
 * Runs one drawing pass: gathers the enabled renderers below the scene roots, sorts them into one
 * view per camera, reports visibility changes, then calls the drawer and the post-render hooks.
 * The renderers seen in a pass are remembered per engine and compared with those of the next pass,
 * so listeners hear of changes only. The frame holds raw pointers, which don't keep its cameras or
 * renderers alive.
 */
#include "engine/render/render_model.h"

#include <algorithm>
#include <map>
#include <memory>

#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/layer.h"
#include "engine/render/renderer.h"
#include "engine/core/per_engine.h"
#include "engine/scene/scene_object.h"

namespace tessera::engine {
namespace {

struct ModelState {
  std::map<uint64_t, RenderModel::PostRenderHook> postRender;
  uint64_t nextHook = 1;
  std::vector<std::weak_ptr<Object>> visible;  // renderers seen in the last pass
};
ModelState& State() { return PerEngine<ModelState>(); }

void CollectRenderers(const SceneObject& object, std::vector<Renderer*>& out) {
  // An inactive or destroyed object cuts off its whole subtree, because children are visited only
  // after this check.
  if (object.IsDestroyed() || !object.activeSelf()) return;
  for (auto* r : object.GetComponents<Renderer>()) {
    if (r->enabled()) out.push_back(r);
  }
  for (const auto& child : object.children()) CollectRenderers(*child, out);
}

void Notify(Renderer& renderer, bool visible) {
  for (const auto& c : renderer.sceneObject()->components()) {
    if (c->IsDestroyed()) continue;
    if (auto* listener = dynamic_cast<RenderListener*>(c.get())) {
      if (visible) {
        listener->OnBecameVisible();
      } else {
        listener->OnBecameInvisible();
      }
    }
  }
}

}  // namespace

void RenderModel::Install(Engine& engine, Drawer drawer) {
  engine.SetDrawCallback([&engine, drawer = std::move(drawer)] { Draw(engine, drawer); });
}

RenderFrame RenderModel::Draw(Engine& engine, const Drawer& drawer) {
  std::vector<Renderer*> renderers;
  for (const auto& root : engine.roots()) CollectRenderers(*root, renderers);

  RenderFrame frame;
  std::vector<Renderer*> seen;
  for (Camera* camera : Camera::allCameras()) {
    RenderFrame::View view{camera, {}};
    for (Renderer* r : renderers) {
      if (camera->CanSeeLayer(GetLayer(*r->sceneObject())) && camera->IsInView(r->bounds())) {
        view.renderers.push_back(r);
        seen.push_back(r);
      }
    }
    frame.views.push_back(std::move(view));
  }
  // A renderer seen by two cameras is listed twice; sorting by address puts the duplicates side by
  // side for unique and allows the binary search below.
  std::sort(seen.begin(), seen.end());
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());

  // Visibility reports: renderers that left every view, then those that entered one.
  auto& state = State();
  std::vector<std::weak_ptr<Object>> previous = std::move(state.visible);
  state.visible.clear();
  for (const auto& weak : previous) {
    auto strong = weak.lock();
    auto* r = static_cast<Renderer*>(strong.get());
    // Weak references let a renderer that has died since the last pass drop out here; one still in
    // view keeps its flag and gets no report.
    if (!r || r->IsDestroyed() || std::binary_search(seen.begin(), seen.end(), r)) continue;
    r->visible_ = false;
    Notify(*r, false);
  }
  for (Renderer* r : seen) {
    state.visible.push_back(r->weak_from_this());
    // Visible in the last pass too, so it stays on the list without a second report.
    if (r->visible_) continue;
    r->visible_ = true;
    Notify(*r, true);
  }

  if (drawer) drawer(frame);
  for (const auto& view : frame.views) {
    // The copy is taken anew for each view, so a hook removed while it runs is gone from the next
    // camera on.
    auto hooks = state.postRender;  // a hook may remove itself
    for (auto& [id, hook] : hooks) hook(*view.camera);
  }
  return frame;
}

uint64_t RenderModel::AddPostRenderHook(PostRenderHook hook) {
  auto& state = State();
  uint64_t id = state.nextHook++;
  state.postRender.emplace(id, std::move(hook));
  return id;
}

void RenderModel::RemovePostRenderHook(uint64_t id) { State().postRender.erase(id); }

}  // namespace tessera::engine
