/*
 * Keeps registered Huds placed over their world targets. Awake enters a Hud in the per-engine
 * directory, CallUpdateAll runs CheckShow on those not destroyed, and OnDestroy leaves the
 * directory before clearing references. CheckShow projects the target to a viewport point and
 * decides visibility; Show then switches the object and Place moves it.
 */
#include "ui/hud.h"


#include "engine/render/layer.h"
#include "engine/core/per_engine.h"
#include "engine/ui/ui_visibility_watcher.h"

namespace tessera {
namespace {

HudDirectory& Huds() { return engine::PerEngine<HudDirectory>(); }

}  // namespace

const HudDirectory& Hud::directory() { return Huds(); }

Hud* Hud::Find(int32_t id) { return FindIn(Huds(), id); }

size_t Hud::count() { return Huds().size(); }

void Hud::CallUpdateAll() {
  const auto& order = Huds().order();
  if (HudDirectory::work.LowerIfIdle([&] { return order.empty(); })) return;
  for (size_t i = 0; i < order.size(); ++i) {
    if (!order[i]->IsDestroyed()) order[i]->CheckShow();
  }
}

void Hud::Awake() {
  Huds().Add(hudId(), this);
  registered_ = true;
}

void Hud::Start() {
  own_ = &transform();
  CheckShow();
}

void Hud::OnDestroy() {
  // Scripts may run this step themselves, so the flag keeps a second run from removing the entry
  // again.
  if (registered_) {
    Huds().Remove(hudId(), this);
    registered_ = false;
  }
  ResetHud();
  uiCamera_.set(nullptr);
}

void Hud::ResetHud() {
  isAutoUpdate_ = false;
  watcher_.set(nullptr);
  isVisible_ = false;
  target_.set(nullptr);
  gameCamera_.set(nullptr);
  if (sceneObject()) sceneObject()->SetActive(false);
}

void Hud::Show(bool visible) {
  isVisible_ = visible;
  // Switches only on a change, since this runs for each followed Hud every frame.
  if (sceneObject()->activeSelf() != visible) sceneObject()->SetActive(visible);
}

void Hud::Place(const engine::Camera& ui, engine::Vector3 viewport) {
  own_->set_position(ui.ViewportToWorldPoint(viewport));
  // The world position carries the target's depth; zeroing local z puts the Hud back in its
  // parent's plane.
  engine::Vector3 local = own_->localPosition();
  local.z = 0;
  own_->set_localPosition(local);
}

void Hud::CheckShow() {
  engine::Transform* target = target_.get();
  engine::Camera* world = gameCamera_.get();
  if (!own_) own_ = &transform();  // a Hud that never started still follows once asked to
  engine::Camera* ui = uiCamera_.get();
  if (!isAutoUpdate_ || !target || !own_ || !world || !ui) return;
  const engine::Vector3 v = world->WorldToViewportPoint(target->position());

  // A watcher that is not watching falls through to the camera test below.
  if (auto* watcher = dynamic_cast<const engine::IVisibilityWatcher*>(watcher_.get()); watcher && watcher->watching()) {
    const bool visible = watcher->visible();
    Show(visible);
    if (visible) Place(*ui, v);
    return;
  }
  const engine::Rect r = world->rect();
  // Maps the camera's viewport into the whole screen: with r.x 0.5 and r.width 0.5, v.x 0.5
  // becomes 0.75.
  const float px = v.x * r.width + r.x;
  const float py = v.y * r.height + r.y;
  // A negative z lies behind the camera, where x and y can still fall within range.
  const bool visible = v.z >= 0 && px >= 0 && px <= 1 && py >= 0 && py <= 1 && world->enabled() &&
                       world->CanSeeLayer(engine::GetLayer(*target->sceneObject()));
  Show(visible);
  if (visible) Place(*ui, {px, py, v.z});
}

}  // namespace tessera
