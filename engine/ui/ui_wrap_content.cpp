/*
 * Reuses the child objects to show a longer list. Start lays them out in a row; LateUpdate then
 * moves an item by the whole row length once it is more than half of that from the clip centre.
 * The data index is not stored but read back from the local position, so items must sit on
 * multiples of itemSize.
 */
#include "engine/ui/ui_wrap_content.h"

#include <cmath>

#include "engine/scene/transform.h"
#include "engine/ui/ui_panel.h"

namespace tessera::engine {

std::vector<SceneObject*> UIWrapContent::Items() const {
  std::vector<SceneObject*> items;
  for (const auto& child : sceneObject()->children()) {
    // Destroyed children can still be listed; skipping them means wrapIndex counts live ones only.
    if (!child->IsDestroyed()) items.push_back(child.get());
  }
  return items;
}

void UIWrapContent::Initialize(SceneObject* item, int wrapIndex) {
  const Vector3 p = item->transform().localPosition();
  // Rows go downwards, so y is negated: y = -300 with itemSize 100 is index 3. Rounding absorbs
  // float error.
  const int realIndex = vertical ? static_cast<int>(std::lround(-p.y / float(itemSize)))
                                 : static_cast<int>(std::lround(p.x / float(itemSize)));
  if (onInitializeItem) onInitializeItem(item, wrapIndex, realIndex);
}

void UIWrapContent::SortBasedOnScrollMovement() {
  const auto items = Items();
  for (size_t i = 0; i < items.size(); ++i) {
    const float offset = float(itemSize) * float(i);
    items[i]->transform().set_localPosition(vertical ? Vector3{0, -offset, 0} : Vector3{offset, 0, 0});
    Initialize(items[i], static_cast<int>(i));
  }
}

void UIWrapContent::WrapContent() {
  UIPanel* panel = UIPanel::Find(sceneObject());
  if (!panel || itemSize <= 0) return;
  const auto items = Items();
  if (items.empty()) return;
  const float extent = float(itemSize) * float(items.size());
  const float half = extent * 0.5f;
  const Vector4 clip = panel->finalClipRegion();
  Transform& panelTransform = panel->sceneObject()->transform();
  for (size_t i = 0; i < items.size(); ++i) {
    Transform& t = items[i]->transform();
    const Vector3 inPanel = panelTransform.InverseTransformPoint(t.position());
    const float distance = vertical ? inPanel.y - clip.y : inPanel.x - clip.x;
    if (std::abs(distance) <= half) continue;
    Vector3 p = t.localPosition();
    // With five items of 100, extent is 500 and half 250: an item 260 above the centre lands 240
    // below it, and its index grows by 5. Each call shifts an item once, so a long jump takes
    // several calls.
    const float shift = distance > 0 ? -extent : extent;
    if (vertical) p.y += shift; else p.x += shift;
    const int realIndex = vertical ? static_cast<int>(std::lround(-p.y / float(itemSize)))
                                   : static_cast<int>(std::lround(p.x / float(itemSize)));
    // Leaving before the position is written keeps the item in place and makes no callback.
    if ((minIndex != 0 || maxIndex != 0) && (realIndex < minIndex || realIndex > maxIndex)) continue;
    t.set_localPosition(p);
    Initialize(items[i], static_cast<int>(i));
  }
}

void UIWrapContent::Start() { SortBasedOnScrollMovement(); }

void UIWrapContent::LateUpdate() { WrapContent(); }

}  // namespace tessera::engine
