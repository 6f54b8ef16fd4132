/*
 * Keeps each style value in two forms, the typed member and an entry of the native field map,
 * which NativeJson then turns into JSON. The setters write both, so assigning a public member
 * directly changes nothing on the native side. A field whose setter has not run has no map entry
 * and is missing from the JSON.
 */
#include "ui/native_edit_text_style.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace tessera {

using engine::UIInput;

// std::to_string writes six decimals, so 24 is stored as the text 24.000000 and takes the string
// branch of NativeJson.
void NativeEditTextStyle::set_textSize(float v) {
  textSize = v;
  // Floats cross as text of the number; the plugin reads "textSize" as a float.
  native_["textSize"] = std::to_string(v);
}

void NativeEditTextStyle::set_textColor(engine::Color c) {
  textColor = c;
  // The cast truncates after scaling: a channel of 0.5 becomes 127 and 1.0 becomes 255.
  native_["textColorA"] = int32_t(c.a * 255);
  native_["textColorR"] = int32_t(c.r * 255);
  native_["textColorG"] = int32_t(c.g * 255);
  native_["textColorB"] = int32_t(c.b * 255);
}

// Vertical centring (16) is combined with left (3), right (5) or horizontal centring (1), so
// Automatic also comes out centred.
int32_t NativeEditTextStyle::Gravity(engine::TextAlignment a) {
  switch (a) {
    case engine::TextAlignment::Left: return 19;
    case engine::TextAlignment::Right: return 21;
    default: return 17;
  }
}

int32_t NativeEditTextStyle::InputMode(UIInput::KeyboardType k) {
  switch (k) {
    case UIInput::KeyboardType::NumbersAndPunctuation: return 2;
    case UIInput::KeyboardType::URL: return 4;
    case UIInput::KeyboardType::NumberPad: return 2;
    case UIInput::KeyboardType::PhonePad: return 3;
    case UIInput::KeyboardType::EmailAddress: return 1;
    default: return 0;
  }
}

void NativeEditTextStyle::set_alignment(engine::TextAlignment a) {
  alignment = a;
  native_["alignment"] = Gravity(a);
}

void NativeEditTextStyle::set_inputMode(UIInput::KeyboardType k) {
  inputMode = k;
  native_["inputMode"] = InputMode(k);
}

void NativeEditTextStyle::set_inputFlag(UIInput::InputType t) {
  inputFlag = t;
  native_["inputFlag"] = int32_t(t == UIInput::InputType::Password ? 1 : 0);
}

void NativeEditTextStyle::set_inputReturn(UIInput::OnReturnKey r) {
  inputReturn = r;
  native_["inputReturn"] = int32_t(r == UIInput::OnReturnKey::Submit ? 1 : 0);
}

std::string NativeEditTextStyle::NativeJson() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  // The map iterates in key order, so the JSON does not depend on the order in which the setters
  // ran.
  for (const auto& [name, value] : native_) {
    w.Key(name.c_str());
    if (const auto* i = std::get_if<int32_t>(&value)) {
      w.Int(*i);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      w.RawNumber(s->c_str(), static_cast<rapidjson::SizeType>(s->size()));
    } else {
      w.Null();
    }
  }
  w.EndObject();
  return buffer.GetString();
}

}  // namespace tessera
