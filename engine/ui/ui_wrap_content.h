#pragma once
// UIWrapContent: a recycling list. Its children are the item objects, laid
// out itemSize apart along the scroll view's axis; as the content scrolls,
// items that leave the clip window on one side are moved to the other and
// given a new data index, and onInitializeItem tells the owner to fill them
// (item object, its index among the children, its real data index, which
// may be negative above the first row). WrapContent() does this at once.
// Data indices are kept within [minIndex, maxIndex] unless both are 0.
// Main thread only.

#include <functional>
#include <vector>

#include "engine/scene/scene_object.h"

namespace tessera::engine {

class UIWrapContent : public Component {
 public:
  int itemSize = 100;
  int minIndex = 0, maxIndex = 0;
  bool vertical = true;  // else horizontal
  std::function<void(SceneObject* item, int wrapIndex, int realIndex)> onInitializeItem;

  // Lays the children out from the top (or the left) and initialises each.
  void SortBasedOnScrollMovement();
  // Moves the items that left the window to the other side (see above).
  void WrapContent();

  void Start() override;
  void LateUpdate() override;

 private:
  std::vector<SceneObject*> Items() const;
  void Initialize(SceneObject* item, int wrapIndex);
};

}  // namespace tessera::engine
