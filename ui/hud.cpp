#include "ui/hud.h"

#include <unordered_map>
#include <vector>

#include "engine/render/layer.h"
#include "engine/render/reset_state.h"
#include "engine/ui/ui_visibility_watcher.h"

namespace tessera {
namespace {

struct Registry {
  std::unordered_map<int32_t, Hud*> byId;
  std::vector<Hud*> order;  // for the per-frame walk
};
Registry& Huds() { return engine::ResetState<Registry>("ui.hud_registry"); }

}  // namespace

Hud* Hud::Find(int32_t id) {
  auto& byId = Huds().byId;
  auto it = byId.find(id);
  return it == byId.end() || it->second->IsDestroyed() ? nullptr : it->second;
}

size_t Hud::count() { return Huds().byId.size(); }

void Hud::CallUpdateAll() {
  auto& order = Huds().order;
  for (size_t i = 0; i < order.size(); ++i) {
    if (!order[i]->IsDestroyed()) order[i]->CheckShow();
  }
}

void Hud::Awake() {
  Registry& r = Huds();
  r.byId[hudId()] = this;
  r.order.push_back(this);
  registered_ = true;
}

void Hud::Start() {
  own_ = &transform();
  CheckShow();
}

void Hud::OnDestroy() {
  if (registered_) {
    Registry& r = Huds();
    if (auto it = r.byId.find(hudId()); it != r.byId.end() && it->second == this) r.byId.erase(it);
    std::erase(r.order, this);
    registered_ = false;
  }
  ResetHud();
  uiCamera_ = nullptr;
}

void Hud::ResetHud() {
  isAutoUpdate_ = false;
  watcher_ = nullptr;
  isVisible_ = false;
  target_ = nullptr;
  gameCamera_ = nullptr;
  if (sceneObject()) sceneObject()->SetActive(false);
}

void Hud::Show(bool visible) {
  isVisible_ = visible;
  if (sceneObject()->activeSelf() != visible) sceneObject()->SetActive(visible);
}

void Hud::Place(engine::Vector3 viewport) {
  own_->set_position(uiCamera_->ViewportToWorldPoint(viewport));
  engine::Vector3 local = own_->localPosition();
  local.z = 0;
  own_->set_localPosition(local);
}

void Hud::CheckShow() {
  engine::Transform* target = target_.get();
  engine::Camera* world = gameCamera_.get();
  if (!own_) own_ = &transform();  // a Hud that never started still follows once asked to
  if (!isAutoUpdate_ || !target || !own_ || !world || !uiCamera_) return;
  const engine::Vector3 v = world->WorldToViewportPoint(target->position());

  if (auto* watcher = dynamic_cast<const engine::IVisibilityWatcher*>(watcher_.get()); watcher && watcher->watching()) {
    const bool visible = watcher->visible();
    Show(visible);
    if (visible) Place(v);
    return;
  }
  const engine::Rect r = world->rect();
  const float px = v.x * r.width + r.x;
  const float py = v.y * r.height + r.y;
  const bool visible = v.z >= 0 && px >= 0 && px <= 1 && py >= 0 && py <= 1 && world->enabled() &&
                       world->CanSeeLayer(engine::GetLayer(*target->sceneObject()));
  Show(visible);
  if (visible) Place({px, py, v.z});
}

}  // namespace tessera
