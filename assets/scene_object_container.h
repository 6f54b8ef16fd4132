#pragma once
// SceneObjectContainer: a component that hands out scene objects by numeric
// id. Its initial entries come with its object's template:
//   {"type": "SceneObjectContainer", "properties": {"objectArray": [
//     {"id": 1, "gameObject": {"$object": "Panel/Icon"}}, ...]}}
// Main thread.

#include <cstdint>
#include <vector>

#include "engine/bundle/template_setters.h"
#include "engine/scene/scene_object.h"

namespace tessera {

struct SceneObjectIndex {
  int32_t id = 0;
  engine::Ref<engine::SceneObject> gameObject;
};

class SceneObjectContainer : public engine::Component, public engine::TemplateConfigurable {
 public:
  // The object of the first entry with this id, or null.
  engine::SceneObject* Get(int32_t id) const;
  // If an entry with id `key` exists, destroys its object at once when
  // `destoryOld` is set, then stores `go` in it; otherwise appends an entry.
  void Add(int32_t key, engine::SceneObject* go, bool destoryOld = false);

  std::vector<SceneObjectIndex> objectArray;

  bool SetTemplateProperty(std::string_view name, const engine::TemplateValue& value) override;
};

}  // namespace tessera
