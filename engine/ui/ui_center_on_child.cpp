/*
 * Centres a child by measuring its distance from the clip centre in the panel's local space and
 * shifting the scroll view's content by that difference. The child is recorded and reported even
 * when no scroll view is found.
 */
#include "engine/ui/ui_center_on_child.h"

#include "engine/scene/transform.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_scroll_view.h"

namespace tessera::engine {
namespace {

UIScrollView* ScrollViewAbove(SceneObject* object) {
  for (SceneObject* o = object; o; o = o->parent()) {
    if (auto* view = o->GetComponent<UIScrollView>()) return view;
  }
  return nullptr;
}

}  // namespace

void UICenterOnChild::CenterOn(SceneObject* child) {
  if (!IsAlive(child)) return;
  if (UIScrollView* view = ScrollViewAbove(sceneObject()); view && view->panel()) {
    UIPanel* panel = view->panel();
    const Vector4 clip = panel->finalClipRegion();
    const Vector3 at = panel->sceneObject()->transform().InverseTransformPoint(child->transform().position());
    // A clip centre at x = 100 and a child at x = 300 give -200.
    view->MoveRelative({clip.x - at.x, clip.y - at.y});
  }
  centered_ = child;
  if (onCenter) onCenter(child);
}

}  // namespace tessera::engine
