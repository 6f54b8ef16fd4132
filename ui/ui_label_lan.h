#pragma once
// UILabelLan: sets the label on its object to the first text of lanList
// when it starts (the list is content made with the interface: a template's
// "lanList" array of texts, or the scripts' lanList table). Main thread.

#include <string>
#include <vector>

#include "engine/bundle/template_setters.h"
#include "engine/scene/scene_object.h"

namespace tessera {
namespace engine {
class UILabel;
}

class UILabelLan : public engine::Component, public engine::TemplateConfigurable {
 public:
  std::vector<std::string> lanList;
  engine::UILabel* UiLabel() const { return label_.get(); }

  void Start() override;
  bool SetTemplateProperty(std::string_view name, const engine::TemplateValue& value) override;

 private:
  engine::Ref<engine::UILabel> label_;
};

}  // namespace tessera
