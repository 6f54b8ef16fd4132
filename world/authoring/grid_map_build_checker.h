#pragma once
// GridMapBuildChecker: shows where buildings may stand while a designer
// moves an object over a 2D map. It looks, whenever the object has moved,
// for a build area under it: an object on the layer "GridMapBuild" with a
// BoxCollider holding the position (at most one); the area found is tinted
// (1, 1, 1, 0.5) and turns white again once the object leaves all areas.
// Its button (ButtonLabel / PressButton) switches the object's path
// requester between walking and flying cells: "行走" while all tags are
// allowed (mask -1), "飞行" otherwise (mask -3: no sky cells).
// Authoring scenes only; main thread.

#include <string>

#include "engine/math/vector.h"
#include "engine/scene/component.h"
#include "engine/scene/scene_object.h"
#include "world/path_seeker.h"

namespace tessera {

class GridMapBuildChecker : public engine::Component {
 public:
  void Start() override;
  void Update() override;

  // The immediate-mode button: 20 units high, labelled by the mask.
  static constexpr float BUTTON_HEIGHT = 20;
  std::string ButtonLabel() const;
  void PressButton();

  engine::SceneObject* buildArea() const { return _area.get(); }
  int tagMask() const;

 private:
  void Tint(engine::SceneObject* area, engine::Color color) const;

  engine::Ref<PathSeeker> _seeker;
  engine::Vector3 _lastPos{};
  bool _moved = true;
  engine::Ref<engine::SceneObject> _area;
};

}  // namespace tessera
