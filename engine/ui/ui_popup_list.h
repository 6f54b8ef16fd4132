#pragma once
// UIPopupList: a choice among texts (a drop-down). Choosing another item
// runs onChange; choosing the current one changes nothing. Main thread only.

#include <string>
#include <vector>

#include "engine/scene/component.h"
#include "engine/ui/ui_callback_list.h"

namespace tessera::engine {

class UIPopupList : public Component {
 public:
  std::vector<std::string> items;
  UICallbackList onChange;

  const std::string& value() const { return value_; }
  void set_value(std::string value) {
    if (value == value_) return;
    value_ = std::move(value);
    onChange.Execute();
  }

 private:
  std::string value_;
};

}  // namespace tessera::engine
