/*
 * Fills the sibling label once at start; an empty list leaves its text alone.
 */
#include "ui/ui_label_lan.h"

#include "engine/ui/ui_label.h"

namespace tessera {

void UILabelLan::Start() {
  label_ = sceneObject()->GetComponent<engine::UILabel>();
  if (auto* label = label_.get(); label && !lanList.empty()) label->set_text(lanList.front());
}

}  // namespace tessera
