#pragma once
// NativeEditTextStyle: how the native edit box shows a text field (size of
// the text, alignment, keyboard, password mode, return key). Each setter
// stores the value and mirrors it at once into the native style object of
// the plugin class NATIVE_CLASS, under the native field name and in the
// native form (colour channels x 255 truncated, Android gravity, native
// input mode). The plugin binding passes objects as their fields, so the
// native object is kept here as that field map. Main thread only.

#include <map>
#include <string>

#include "engine/math/vector.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/ui_input.h"
#include "platform/android_java_class.h"

namespace tessera {

class NativeEditTextStyle {
 public:
  static constexpr const char* NATIVE_CLASS = "com.quillstead.vq.input.NativeEditTextStyle";

  void set_left(int v) { Store(left, v, "left"); }
  void set_top(int v) { Store(top, v, "top"); }
  void set_width(int v) { Store(width, v, "width"); }
  void set_height(int v) { Store(height, v, "height"); }
  void set_textSize(float v);
  void set_textColor(engine::Color c);
  void set_alignment(engine::TextAlignment a);
  void set_maxLength(int v) { Store(maxLength, v, "maxLength"); }
  void set_inputMode(engine::UIInput::KeyboardType k);
  void set_inputFlag(engine::UIInput::InputType t);
  void set_inputReturn(engine::UIInput::OnReturnKey r);

  // Android gravity of an alignment: Left 19, Right 21, others 17.
  static int32_t Gravity(engine::TextAlignment a);
  // The native input mode of a keyboard kind.
  static int32_t InputMode(engine::UIInput::KeyboardType k);

  int left = 0, top = 0, width = 0, height = 0, maxLength = 0;
  float textSize = 0;
  engine::Color textColor;
  engine::TextAlignment alignment = engine::TextAlignment::Automatic;
  engine::UIInput::KeyboardType inputMode = engine::UIInput::KeyboardType::Default;
  engine::UIInput::InputType inputFlag = engine::UIInput::InputType::Standard;
  engine::UIInput::OnReturnKey inputReturn = engine::UIInput::OnReturnKey::Default;

  // The native object: field name -> value.
  const std::map<std::string, JavaValue>& native() const { return native_; }
  // The native object as JSON text (how it crosses the plugin binding).
  std::string NativeJson() const;

 private:
  void Store(int& field, int value, const char* name) {
    field = value;
    native_[name] = int32_t(value);
  }
  std::map<std::string, JavaValue> native_;
};

}  // namespace tessera
