#include "ui/ui_label_lan.h"

#include "engine/ui/ui_label.h"

namespace tessera {

void UILabelLan::Start() {
  label_ = sceneObject()->GetComponent<engine::UILabel>();
  if (auto* label = label_.get(); label && !lanList.empty()) label->set_text(lanList.front());
}

bool UILabelLan::SetTemplateProperty(std::string_view name, const engine::TemplateValue& value) {
  if (name != "lanList") return false;
  lanList.clear();
  for (size_t i = 0; i < value.size(); ++i) lanList.push_back(value[i].AsString());
  return true;
}

}  // namespace tessera
