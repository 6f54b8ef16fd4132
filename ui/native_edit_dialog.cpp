/*
 * Drives a per-engine state from two sides: Show and Hide send a request to the plugin and enter a
 * waiting state, and the messages routed by OnMessage confirm it. Open points the hooks at one
 * field and then calls Show, which records the field and sends its text; later edits, the return
 * key and the closing reach the field through those hooks. On Android, the Editor set by Install
 * turns a field's selection into Open and its deselection into Hide.
 */
#include "ui/native_edit_dialog.h"

#include <charconv>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/core/per_engine.h"
#include "engine/render/screen.h"
#include "engine/ui/text/utf8.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_root.h"
#include "platform/android_api.h"
#include "platform/platform_api.h"

namespace tessera {
namespace {

using engine::UIInput;

// The hooks belong to the latest opening and are replaced by each Open. The script callbacks
// outlast it: Release leaves them set, along with the input and the height.
struct DialogState {
  NativeEditDialog::State state = NativeEditDialog::State::Hide;
  engine::Ref<UIInput> input;
  int32_t height = 0;
  NativeEditDialog::Hooks hooks;
  lua::ScriptFunction luaShowInputCallback, luaHideInputCallback;
  bool installed = false;
};
DialogState& S() { return engine::PerEngine<DialogState>(); }

// The fields' native editor on Android: opens the box on selection.
class Editor : public engine::UIInputNativeEditor {
 public:
  void OnSelected(UIInput& input) override {
    // A field whose box is opening or shown is not opened again, so a repeated selection sends no
    // second request.
    if (!NativeEditDialog::IsProcessing(&input)) NativeEditDialog::Open(input);
  }
  void OnDeselected(UIInput& input) override {
    // Only the current field may close the box: if field B has opened it before field A reports
    // its deselection, A must not hide B's box.
    if (NativeEditDialog::currentInput() == &input) NativeEditDialog::Hide();
  }
  bool IsProcessing(const UIInput& input) const override { return NativeEditDialog::IsProcessing(&input); }
};

// Routes a native message by its name. An unlisted name is ignored, and only the height and the
// text use the argument.
void OnMessage(std::string_view method, std::string_view argument) {
  if (method == "OnEditDialogShow") NativeEditDialog::OnDialogShow();
  else if (method == "OnEditDialogHide") NativeEditDialog::OnDialogHide();
  else if (method == "OnSoftInputHeight") NativeEditDialog::OnSoftInputHeight(argument);
  else if (method == "OnInputTextChanged") NativeEditDialog::OnInputTextChanged(argument);
  else if (method == "OnInputReturn") NativeEditDialog::OnInputReturn();
}

}  // namespace

void NativeEditDialog::Install() {
  DialogState& s = S();
  // The script callback setters call Install too, so it can run several times.
  if (s.installed) return;
  s.installed = true;
  PlatformAPI::SetTextInputListener(&OnMessage);
  if (AndroidAPI::IsAndroid()) UIInput::SetNativeEditor(std::make_shared<Editor>());
}

NativeEditDialog::State NativeEditDialog::currentState() { return S().state; }
UIInput* NativeEditDialog::currentInput() { return S().input.get(); }
int32_t NativeEditDialog::softIntputHeight() { return S().height; }
NativeEditDialog::Hooks& NativeEditDialog::hooks() { return S().hooks; }

NativeEditTextStyle NativeEditDialog::StyleFor(const UIInput& input) {
  NativeEditTextStyle style;
  style.set_left(300);
  style.set_top(300);
  style.set_width(300);
  style.set_height(300);
  style.set_maxLength(input.characterLimit);
  const engine::UILabel* label = input.label();
  const auto& roots = engine::UIRoot::list();
  // Text size example: screen height 1080, font size 20 and manual height 720 give 1080 * 20 / 720
  // = 30. The multiplication comes first, so that the integer division loses less.
  const int manualHeight = roots.empty() ? 0 : roots.front()->manualHeight;
  const int fontSize = label ? label->fontSize() : 0;
  // Integer arithmetic, as the plugin expects; no root gives the font size.
  style.set_textSize(float(manualHeight > 0 ? engine::Screen::height() * fontSize / manualHeight : fontSize));
  if (label) {
    style.set_textColor(label->color());
    style.set_alignment(label->alignment());
  }
  style.set_inputMode(input.keyboardType);
  style.set_inputFlag(input.inputType);
  style.set_inputReturn(input.onReturnKey);
  return style;
}

void NativeEditDialog::Open(UIInput& input) {
  // The hooks outlive this call, so they hold a Ref and test get() before touching the field.
  const engine::Ref<UIInput> field(&input);
  Hooks& h = hooks();
  h.textChanged = [field](std::string_view text) {
    if (auto* f = field.get()) f->set_value(std::string(text));
  };
  h.returnPressed = [field] {
    if (auto* f = field.get()) f->Submit();
  };
  h.finish = [field] {
    // The closing may have begun with a deselection, and then there is no focus left to remove.
    if (auto* f = field.get(); f && f->isSelected()) f->RemoveFocus();
  };
  // Feeds the text to onValidate one character at a time, with what was kept so far and its
  // length. A result of 0 drops the character and any other result takes its place. With a
  // validator that refuses digits, "a1b" becomes "ab", and b is checked against "a" at position 1.
  h.validate = [field](std::string_view text) {
    UIInput* f = field.get();
    if (!f || !f->onValidate) return std::string(text);
    std::string out;
    for (size_t i = 0; i < text.size();) {
      char32_t ch = 0;
      i += engine::utf8::Decode(text, i, ch);
      if (char32_t kept = f->onValidate(out, engine::utf8::Length(out), ch)) engine::utf8::Append(out, kept);
    }
    return out;
  };
  Show(&input, input.value(), StyleFor(input));
}

void NativeEditDialog::Show(UIInput* input, std::string_view text, const NativeEditTextStyle& style) {
  DialogState& s = S();
  s.input = input;
  AndroidAPI::CallStatic(AndroidAPI::SDK_DeviceUtils(), "ShowEditDialog", {std::string(text), style.NativeJson()});
  s.state = State::WaitShow;
}

void NativeEditDialog::Hide() {
  AndroidAPI::CallStatic(AndroidAPI::SDK_DeviceUtils(), "HideEditDialog");
  S().state = State::WaitHide;
}

void NativeEditDialog::SetText(std::string_view text) {
  AndroidAPI::CallStatic(AndroidAPI::SDK_DeviceUtils(), "SetEditText", {std::string(text)});
}

// False as soon as Hide is called, even before the native side confirms, so selecting the field
// again in between opens the box anew.
bool NativeEditDialog::IsProcessing(const UIInput* input) {
  const DialogState& s = S();
  return input && s.input.get() == input && (s.state == State::WaitShow || s.state == State::Show);
}

std::string NativeEditDialog::InputValidate(std::string_view text) {
  const auto& validate = S().hooks.validate;
  return validate ? validate(text) : std::string(text);
}

void NativeEditDialog::Release() {
  // Hide leaves the state at WaitHide, so the final state is set after it, without waiting for the
  // confirmation. With the hooks dropped, a late message no longer reaches the field.
  Hide();
  DialogState& s = S();
  s.state = State::Hide;
  s.hooks = {};
}

void NativeEditDialog::SetSoftInputShowCallback(lua::ScriptFunction fn) {
  Install();
  S().luaShowInputCallback = std::move(fn);
}

void NativeEditDialog::SetSoftInputHideCallback(lua::ScriptFunction fn) {
  Install();
  S().luaHideInputCallback = std::move(fn);
}

void NativeEditDialog::OnDialogShow() {
  DialogState& s = S();
  s.state = State::Show;
  if (s.hooks.cover) s.hooks.cover();
  // The height is the last one reported, which may come from an earlier opening, or 0 if there was
  // none.
  if (s.luaShowInputCallback) s.luaShowInputCallback.Call(s.height);
}

void NativeEditDialog::OnSoftInputHeight(std::string_view height) {
  DialogState& s = S();
  int32_t value = 0;
  const auto [end, error] = std::from_chars(height.data(), height.data() + height.size(), value);
  // The whole text has to be a number: "320" gives 320, while "320px", an empty text or an
  // overflowing value gives 0.
  if (error != std::errc() || end != height.data() + height.size()) value = 0;
  s.height = value;
  GameDebug::Log("OnSoftInputHeight  " + std::to_string(value));
  // A height that arrives before the box is shown is only stored, and OnDialogShow passes it on. A
  // height of 0 is stored but not reported here.
  if (s.state == State::Show && s.luaShowInputCallback && value != 0) s.luaShowInputCallback.Call(value);
}

void NativeEditDialog::OnInputTextChanged(std::optional<std::string_view> text) {
  // An absent text is ignored, but an empty one is passed on, so emptying the box also empties the
  // field.
  if (text && S().hooks.textChanged) S().hooks.textChanged(*text);
}

void NativeEditDialog::OnInputReturn() {
  if (S().hooks.returnPressed) S().hooks.returnPressed();
}

void NativeEditDialog::OnDialogHide() {
  DialogState& s = S();
  s.state = State::Hide;
  if (s.hooks.finish) s.hooks.finish();
  if (s.luaHideInputCallback) s.luaHideInputCallback.Call();
}

}  // namespace tessera
