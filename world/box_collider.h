#pragma once
// BoxCollider: an axis-aligned box on its object, for touch hits on scene
// objects (a 2D map gets one covering the whole map). `center` and `size`
// are in the object's local space; the object's scale applies, rotation
// does not. A size of 0 on an axis makes the box flat there: any
// coordinate on that axis counts as inside.

#include "engine/math/vector.h"
#include "engine/scene/component.h"

namespace tessera {

class BoxCollider : public engine::Component {
 public:
  engine::Vector3 center{};
  engine::Vector3 size{1, 1, 1};

  // The world point lies inside the box (edges included).
  bool Contains(engine::Vector3 world) const;
};

}  // namespace tessera
