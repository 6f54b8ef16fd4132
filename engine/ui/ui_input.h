#pragma once
// UIInput: a text field. Selecting it (a press on its collider) starts
// editing; keys then go to it: printable keys (letters, digits, space; Shift
// for capitals) insert at the caret, Backspace / Delete remove, arrows move
// the caret, Return submits (or breaks the line, per onReturnKey), Escape
// ends editing. Insert() types text from other sources (a native edit box,
// an input method). Every typed character passes the character limit, the
// validation kind and then onValidate (which may replace it, or reject it
// by returning 0). The label shows the value (stars for passwords), or
// defaultText while empty and not selected.
//
// A native editor (the Android edit box) can take over while the field is
// selected: it is told about selection changes, and while it reports
// IsProcessing the field leaves keys to it. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "engine/bundle/template_setters.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_callback_list.h"
#include "engine/ui/ui_event_receiver.h"

namespace tessera::engine {

class UILabel;
class UIInput;

class UIInputNativeEditor {
 public:
  virtual ~UIInputNativeEditor() = default;
  virtual void OnSelected(UIInput& /*input*/) {}
  virtual void OnDeselected(UIInput& /*input*/) {}
  virtual bool IsProcessing(const UIInput& input) const = 0;
};

class UIInput : public Component, public IUIEventReceiver, public TemplateConfigurable {
 public:
  enum class Validation { None, Integer, Float, Alphanumeric, Username, Name, Filename };
  enum class InputType { Standard, AutoCorrect, Password };
  enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad,
                            EmailAddress };
  enum class OnReturnKey { Default, Submit, NewLine };

  std::string defaultText;
  int characterLimit = 0;  // code points; 0: none
  Validation validation = Validation::None;
  InputType inputType = InputType::Standard;
  KeyboardType keyboardType = KeyboardType::Default;
  OnReturnKey onReturnKey = OnReturnKey::Default;
  // Called per typed character with the text so far and the caret position;
  // returns the character to insert, or 0 to reject it.
  std::function<char32_t(std::string_view text, size_t caret, char32_t ch)> onValidate;
  UICallbackList onSubmit;
  UICallbackList onChange;
  UICallbackList onFocusChange;

  // The label that shows the value (null: the first label on this object or below).
  UILabel* label() const;
  void set_label(UILabel* label);

  const std::string& value() const { return value_; }
  // Sets the value as is (no validation), caret at the end; runs onChange when it differs.
  void set_value(std::string value);
  // Code point index of the caret.
  size_t cursorPosition() const { return caret_; }
  void set_cursorPosition(size_t position);
  bool isSelected() const { return selected_; }
  void set_isSelected(bool selected);

  // Types `text` at the caret, one validated character at a time.
  void Insert(std::string_view text);
  void Submit();
  void RemoveFocus() { set_isSelected(false); }
  // The value as the label shows it.
  std::string displayText() const;

  // The field being edited, or null.
  static UIInput* selection();
  static void SetNativeEditor(std::shared_ptr<UIInputNativeEditor> editor);
  static UIInputNativeEditor* nativeEditor();

  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;
  void OnSelect(bool selected) override;
  void OnKey(KeyCode key) override;
  bool SetTemplateProperty(std::string_view name, const TemplateValue& value) override;

 private:
  char32_t Validate(char32_t ch) const;
  void Changed();
  void UpdateLabel();
  void Erase(size_t from, size_t count);

  std::string value_;
  size_t caret_ = 0;
  bool selected_ = false;
  Ref<UILabel> label_;
};

}  // namespace tessera::engine
