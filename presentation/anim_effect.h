#pragma once
// AnimEffect: an authoring list of named effect parts — `animName` and one
// entry per part (a scene object and an asset path). Writing EffectLength
// resizes the list to max(0, value), keeping the entries in order and
// filling new ones with no object and an empty path. A scene template
// stores the list flattened: "animName", "gameObjects" (object
// references) and "paths"; loading rebuilds the entries from the two lists.

#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/template_setters.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

namespace tessera {

struct AnimEffectInfo {
  engine::Ref<engine::SceneObject> gameObject;
  std::string path;
};

class AnimEffect : public engine::Component, public engine::TemplateConfigurable {
 public:
  std::string animName;
  // Entries are shared with the scripts that read them.
  std::vector<std::shared_ptr<AnimEffectInfo>> infoArray;

  int EffectLength() const { return int(infoArray.size()); }
  void set_EffectLength(int value) {
    const size_t size = size_t(value < 0 ? 0 : value), kept = infoArray.size();
    infoArray.resize(size);
    for (size_t i = kept; i < size; ++i) infoArray[i] = std::make_shared<AnimEffectInfo>();
  }

  bool SetTemplateProperty(std::string_view name, const engine::TemplateValue& value) override;
};

}  // namespace tessera
