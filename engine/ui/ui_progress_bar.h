#pragma once
// UIProgressBar: a value from 0 to 1 shown by a bar (a slider is a progress
// bar the user drags). Changing the value runs onChange; setting the value
// it already has changes nothing. Main thread only.

#include <algorithm>

#include "engine/scene/component.h"
#include "engine/ui/ui_callback_list.h"

namespace tessera::engine {

class UIProgressBar : public Component {
 public:
  UICallbackList onChange;

  float value() const { return value_; }
  // Clamped to 0..1.
  void set_value(float value) {
    value = std::clamp(value, 0.0f, 1.0f);
    if (value == value_) return;
    value_ = value;
    onChange.Execute();
  }

 private:
  float value_ = 1;
};

}  // namespace tessera::engine
