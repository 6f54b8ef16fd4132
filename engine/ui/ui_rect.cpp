/*
 * Derives opacity and world corners by walking up the scene objects; nothing is cached, so each
 * call sees the current hierarchy.
 */
#include "engine/ui/ui_rect.h"

#include "engine/scene/scene_object.h"
#include "engine/ui/ui_root.h"

namespace tessera::engine {

float UIRect::finalAlpha() const {
  float a = alpha();
  for (const UIRect* p = parentRect(); p; p = p->parentRect()) a *= p->alpha();
  return a;
}

UIRect::Corners UIRect::worldCorners() const {
  Corners c = localCorners();
  const Transform& t = transform();
  for (auto& v : c) v = t.TransformPoint(v);
  return c;
}

UIRect* UIRect::Find(const SceneObject* object) {
  for (; object; object = object->parent()) {
    for (const auto& c : object->components()) {
      // Only destroyed components are skipped: a disabled panel or widget is still found, and its
      // alpha still multiplies into everything below.
      if (auto* r = dynamic_cast<UIRect*>(c.get()); r && !r->IsDestroyed()) return r;
    }
  }
  return nullptr;
}

UIRect* UIRect::parentRect() const {
  return sceneObject() ? Find(sceneObject()->parent()) : nullptr;
}

UIRoot* UIRect::root() const { return UIRoot::Find(sceneObject()); }

}  // namespace tessera::engine
