#pragma once
// UICenterOnChild: on a scroll view's content (a grid or table of items),
// brings one child to the centre of the clip window and reports it through
// onCenter. CenterOn() moves the scroll view's content at once so that the
// child sits at the panel's clip centre. Main thread only.

#include <functional>

#include "engine/scene/scene_object.h"

namespace tessera::engine {

class UICenterOnChild : public Component {
 public:
  std::function<void(SceneObject* centered)> onCenter;

  SceneObject* centeredObject() const { return centered_.get(); }
  // Centres `child` (a child of this object) and reports it.
  void CenterOn(SceneObject* child);

 private:
  Ref<SceneObject> centered_;
};

}  // namespace tessera::engine
