/*
 * Keeps id and object pairs in a plain list that is searched from the front, so the first entry
 * with an id hides later ones.
 */
#include "assets/scene_object_container.h"

namespace tessera {

engine::SceneObject* SceneObjectContainer::Get(int32_t id) const {
  for (const auto& entry : objectArray) {
    if (entry.id == id) return entry.gameObject.get();
  }
  return nullptr;
}

// Only the first match is replaced. Passing the object already stored does not destroy it, even
// with destoryOld set.
void SceneObjectContainer::Add(int32_t key, engine::SceneObject* go, bool destoryOld) {
  for (auto& entry : objectArray) {
    if (entry.id != key) continue;
    if (destoryOld) {
      if (auto* old = entry.gameObject.get(); old && old != go) engine::SceneObject::Destroy(old);
    }
    entry.gameObject = go;
    return;
  }
  objectArray.push_back({key, go});
}

// Replaces the whole list; an unknown name returns false and changes nothing.
bool SceneObjectContainer::SetTemplateProperty(std::string_view name, const engine::TemplateValue& value) {
  if (name != "objectArray") return false;
  objectArray.clear();
  for (size_t i = 0; i < value.size(); ++i) {
    objectArray.push_back({value[i]["id"].AsInt(), value[i]["gameObject"].AsSceneObject()});
  }
  return true;
}

}  // namespace tessera
