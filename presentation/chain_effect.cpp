/*
 * Places objects relative to others every frame and fills an effect list from template data.
 * ChainEffect and FrameSyncHandler read their targets anew in each Update, so a target that has
 * gone is noticed there. The effect list receives its objects and paths in separate calls, which
 * may come in either order.
 */
#include "presentation/chain_effect.h"

#include "engine/bundle/template_value.h"
#include "presentation/anim_effect.h"

#include "engine/render/camera.h"
#include "engine/render/layer.h"
#include "engine/core/per_engine.h"
#include "presentation/look_at.h"

namespace tessera {
namespace {

struct HideLayer {
  int layer = -1;
  // Kept apart from the number because -1 is also the answer for a missing layer, which should not
  // be looked up again.
  bool lookedUp = false;
};

bool Shown(const engine::SceneObject* object) {
  return object && object->activeInHierarchy() && engine::GetLayer(*object) != ChainEffect::hideLayer();
}

}  // namespace

int ChainEffect::hideLayer() {
  HideLayer& hide = engine::PerEngine<HideLayer>();
  if (!hide.lookedUp) {
    hide.layer = engine::LayerMask::NameToLayer("Hide");
    hide.lookedUp = true;
  }
  return hide.layer;
}

void ChainEffect::Update() {
  engine::SceneObject* from = beginObj.get();
  engine::SceneObject* to = endObj.get();
  if (!Shown(from) || !Shown(to)) {
    // Zero scale hides the beam while the object stays active, so a later Update can show it
    // again.
    transform().set_localScale({0, 0, 0});
    return;
  }
  const engine::Vector3 start = from->transform().position();
  const engine::Vector3 end = to->transform().position();
  transform().set_position(start);
  transform().set_rotation(LookRotation(end - start, to->transform().rotation() * engine::Vector3{0, 1, 0}));
  // Ends at (0, 0, 0) and (3, 0, 4) give a z scale of 5.
  transform().set_localScale({1, 1, engine::Vector3::Distance(start, end)});
}

bool AnimEffect::SetTemplateProperty(std::string_view name, const engine::TemplateValue& value) {
  if (name == "animName") {
    animName = value.AsString();
    return true;
  }
  if (name != "gameObjects" && name != "paths") return false;
  // The two lists may differ in length: the longer one sets the count.
  if (value.size() > infoArray.size()) set_EffectLength(int(value.size()));
  // Entries beyond this list keep what they had: three objects followed by two paths leave the
  // third path empty.
  for (size_t i = 0; i < value.size(); ++i) {
    if (name == "paths") {
      infoArray[i]->path = value[i].AsString();
    } else {
      infoArray[i]->gameObject = value[i].AsSceneObject();
    }
  }
  return true;
}

void FrameSyncHandler::SetTarget(engine::SceneObject* go) {
  targetGo = go;
  targetCamera = go ? go->GetComponent<engine::Camera>() : nullptr;
}

void FrameSyncHandler::Update() {
  engine::SceneObject* target = targetGo.get();
  if (!target) return;
  transform().set_position(target->transform().position());
  // The scale is local, so sizes match only if the parents' scales do too.
  transform().set_localScale(target->transform().localScale());
  transform().set_rotation(target->transform().rotation());
}

}  // namespace tessera
