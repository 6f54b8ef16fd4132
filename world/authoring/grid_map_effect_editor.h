#pragma once
// GridMapEffectEditor: the visibility area of a map effect being placed in
// an authoring scene, with the meaning of GridMapEffectData's `width`,
// `height`, `rotate` (degrees about z) and `offset`.

#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace tessera {

class GridMapEffectEditor : public engine::Component {
 public:
  float width = 3;
  float height = 3;
  float rotate = 0;
  engine::Vector2 offset{};
};

}  // namespace tessera
