#pragma once
// Scene-object conveniences. Main thread only.

#include <vector>

#include "engine/scene/scene_object.h"

namespace tessera {

class SceneObjectExtension {
 public:
  // The object's component of kind T, added when it has none.
  template <class T>
  static T* GetMissingComponent(engine::SceneObject* go) {
    if (!go) return nullptr;
    if (T* found = go->GetComponent<T>()) return found;
    return go->AddComponent<T>();
  }
  // Destroys every child of the object (nothing for null).
  static void RemoveChildren(engine::SceneObject* go) {
    if (!go) return;
    std::vector<engine::SceneObject*> children;
    for (const auto& child : go->children()) children.push_back(child.get());
    for (auto* child : children) engine::SceneObject::Destroy(child);
  }
};

}  // namespace tessera
