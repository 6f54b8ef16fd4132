#pragma once
// A component carrying values set on its object's template, read and
// written by scripts. Main thread only.

#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"

namespace tessera {

class DataContainer : public engine::Component {
 public:
  float floatValue = 0;
  engine::Ref<engine::SceneObject> sceneObjectValue;
};

}  // namespace tessera
