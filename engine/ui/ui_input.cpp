/*
 * Edits a UTF-8 string through a caret counted in code points, converting to byte offsets only
 * when the string is changed. Keys arrive through OnKey and end up in Insert or Erase, which
 * refresh the label and run onChange through Changed. Selection is held in three places, the
 * field's own flag, the per-engine state and the UI camera, and set_isSelected keeps them in step.
 */
#include "engine/ui/ui_input.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/core/per_engine.h"
#include "engine/ui/text/utf8.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_label.h"

namespace tessera::engine {
namespace {

struct Inputs {
  Ref<UIInput> selection;
  std::shared_ptr<UIInputNativeEditor> editor;
};
Inputs& State() { return PerEngine<Inputs>(); }

// Byte offset of code point `index` (the end when beyond it).
size_t ByteOffset(std::string_view text, size_t index) {
  // Walks whole code points, so the result never splits a sequence that was decoded as one: in a
  // text of a 2-byte character followed by "x", index 1 gives byte 2.
  size_t i = 0;
  char32_t ch;
  for (; i < text.size() && index > 0; --index) i += utf8::Decode(text, i, ch);
  return i;
}

bool IsLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
char32_t Upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// The character a key types, or 0.
char32_t KeyChar(KeyCode key, bool shift) {
  // Letter key codes equal the lower-case character codes, so Shift subtracts 32: 97 ('a') becomes
  // 65 ('A'). Shift has no effect on digits.
  const int k = static_cast<int>(key);
  if (k >= static_cast<int>(KeyCode::A) && k <= static_cast<int>(KeyCode::Z)) return char32_t(shift ? k - 32 : k);
  if (k >= static_cast<int>(KeyCode::Alpha0) && k <= static_cast<int>(KeyCode::Alpha9)) return char32_t(k);
  if (key == KeyCode::Space) return ' ';
  return 0;
}

}  // namespace

UIInput* UIInput::selection() { return State().selection.get(); }
void UIInput::SetNativeEditor(std::shared_ptr<UIInputNativeEditor> editor) { State().editor = std::move(editor); }
UIInputNativeEditor* UIInput::nativeEditor() { return State().editor.get(); }

UILabel* UIInput::label() const {
  if (UILabel* l = label_.get()) return l;
  return sceneObject() ? sceneObject()->GetComponentInChildren<UILabel>() : nullptr;
}

void UIInput::set_label(UILabel* label) {
  label_ = label;
  UpdateLabel();
}

void UIInput::set_value(std::string value) {
  // Counted before the string is moved from, and before the equality test, so setting the same
  // text still sends the caret to the end.
  caret_ = utf8::Length(value);
  if (value == value_) return;
  value_ = std::move(value);
  Changed();
}

void UIInput::set_cursorPosition(size_t position) { caret_ = std::min(position, utf8::Length(value_)); }

// The flag changes before the camera is told, so an OnSelect that comes back with the same state
// returns at the first test instead of recursing. When deselecting, the shared selection is
// cleared only if it is still this field, because another field may already have taken it over.
void UIInput::set_isSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  Inputs& s = State();
  if (selected) {
    s.selection = this;
    caret_ = utf8::Length(value_);
    if (UICamera::selectedObject() != sceneObject()) UICamera::set_selectedObject(sceneObject());
    if (s.editor) s.editor->OnSelected(*this);
  } else {
    if (s.selection.get() == this) s.selection = nullptr;
    if (UICamera::selectedObject() == sceneObject()) UICamera::set_selectedObject(nullptr);
    if (s.editor) s.editor->OnDeselected(*this);
  }
  UpdateLabel();
  onFocusChange.Execute();
}

std::string UIInput::displayText() const {
  if (value_.empty() && !selected_) return defaultText;
  if (inputType == InputType::Password) return std::string(utf8::Length(value_), '*');
  return value_;
}

void UIInput::UpdateLabel() {
  if (UILabel* l = label()) l->set_text(displayText());
}

void UIInput::Changed() {
  UpdateLabel();
  onChange.Execute();
}

// Returns the character to insert, possibly with its case changed, or 0 to reject it. The checks
// look only at the typed character, the caret and the present text. A line break passes the first
// test only with OnReturnKey::NewLine.
char32_t UIInput::Validate(char32_t ch) const {
  if (ch == '\n' && onReturnKey != OnReturnKey::NewLine) return 0;
  if (ch < 0x20 && ch != '\n') return 0;
  const bool atStart = caret_ == 0;
  switch (validation) {
    case Validation::Integer:
      if (!IsDigit(ch) && !(ch == '-' && atStart && value_.find('-') == std::string::npos)) return 0;
      break;
    case Validation::Float:
      if (!IsDigit(ch) && !(ch == '.' && value_.find('.') == std::string::npos) &&
          !(ch == '-' && atStart && value_.find('-') == std::string::npos)) {
        return 0;
      }
      break;
    case Validation::Alphanumeric:
      if (!IsLetter(ch) && !IsDigit(ch)) return 0;
      break;
    case Validation::Username:
      ch = Lower(ch);
      if (!IsLetter(ch) && !IsDigit(ch) && ch != '_') return 0;
      break;
    case Validation::Name: {
      if (!IsLetter(ch) && ch != ' ' && ch != '\'') return 0;
      const size_t at = ByteOffset(value_, caret_);
      // The start of the text counts as following a space, so a leading space is rejected and the
      // first letter becomes a capital: typing "jOHN" gives "John".
      const char before = at > 0 ? value_[at - 1] : ' ';
      if (ch == ' ' && before == ' ') return 0;
      ch = before == ' ' ? Upper(ch) : Lower(ch);
      break;
    }
    case Validation::Filename:
      if (std::u32string_view(U"/\\:*?\"<>|").find(ch) != std::u32string_view::npos) return 0;
      break;
    case Validation::None:
      break;
  }
  // Runs only for characters the built-in rules accepted, and its replacement is not checked
  // against them again.
  if (onValidate) ch = onValidate(value_, caret_, ch);
  return ch;
}

// The limit is tested before each character and ends the whole insertion, while a rejected
// character is merely skipped. With a limit of 5 and "abcd" present, inserting "xy" adds only "x".
// onChange runs once for the whole text, and not at all if nothing was accepted.
void UIInput::Insert(std::string_view text) {
  bool changed = false;
  char32_t ch;
  for (size_t i = 0; i < text.size();) {
    i += utf8::Decode(text, i, ch);
    if (characterLimit > 0 && utf8::Length(value_) >= static_cast<size_t>(characterLimit)) break;
    const char32_t accepted = Validate(ch);
    if (accepted == 0) continue;
    std::string encoded;
    utf8::Append(encoded, accepted);
    value_.insert(ByteOffset(value_, caret_), encoded);
    ++caret_;
    changed = true;
  }
  if (changed) Changed();
}

// Offsets past the end clamp to it, so Delete with the caret at the end removes nothing and runs
// no onChange.
void UIInput::Erase(size_t from, size_t count) {
  const size_t begin = ByteOffset(value_, from);
  const size_t end = ByteOffset(value_, from + count);
  if (end <= begin) return;
  value_.erase(begin, end - begin);
  Changed();
}

void UIInput::Submit() { onSubmit.Execute(); }

void UIInput::Start() { UpdateLabel(); }

void UIInput::OnDisable() { set_isSelected(false); }

void UIInput::OnDestroy() {
  if (State().selection.get() == this) State().selection = nullptr;
}

void UIInput::OnSelect(bool selected) { set_isSelected(selected); }

void UIInput::OnKey(KeyCode key) {
  if (!selected_) return;
  if (const UIInputNativeEditor* editor = nativeEditor(); editor && editor->IsProcessing(*this)) return;
  const Input& input = Engine::Current().input();
  switch (key) {
    case KeyCode::Backspace:
      if (caret_ > 0) {
        // Moved back before erasing, so onChange handlers already see the new caret: "abc" with
        // the caret at 3 becomes "ab" with it at 2.
        --caret_;
        Erase(caret_, 1);
      }
      return;
    case KeyCode::Delete: Erase(caret_, 1); return;
    case KeyCode::LeftArrow: caret_ = caret_ > 0 ? caret_ - 1 : 0; return;
    case KeyCode::RightArrow: set_cursorPosition(caret_ + 1); return;
    case KeyCode::Escape: set_isSelected(false); return;
    case KeyCode::Return:
      if (onReturnKey == OnReturnKey::NewLine) {
        Insert("\n");
      } else {
        Submit();
      }
      return;
    default: break;
  }
  const bool shift = input.GetKey(KeyCode::LeftShift) || input.GetKey(KeyCode::RightShift);
  if (char32_t ch = KeyChar(key, shift)) {
    std::string text;
    utf8::Append(text, ch);
    Insert(text);
  }
}

// Enum numbers are clamped to the declared values and a negative limit becomes 0, meaning none.
// "value" goes through set_value, so it skips validation but can run onChange.
bool UIInput::SetTemplateProperty(std::string_view name, const TemplateValue& v) {
  if (name == "value") set_value(v.AsString());
  else if (name == "defaultText") defaultText = v.AsString();
  else if (name == "characterLimit") characterLimit = std::max(0, v.AsInt());
  else if (name == "validation") validation = static_cast<Validation>(std::clamp(v.AsInt(), 0, 6));
  else if (name == "inputType") inputType = static_cast<InputType>(std::clamp(v.AsInt(), 0, 2));
  else if (name == "keyboardType") keyboardType = static_cast<KeyboardType>(std::clamp(v.AsInt(), 0, 7));
  else if (name == "onReturnKey") onReturnKey = static_cast<OnReturnKey>(std::clamp(v.AsInt(), 0, 2));
  else if (name == "label") set_label(dynamic_cast<UILabel*>(v.AsComponent()));
  else return false;
  return true;
}

}  // namespace tessera::engine
