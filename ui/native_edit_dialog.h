#pragma once
// NativeEditDialog: the exchange with the Android plugin's native edit box,
// which takes the typing for interface text fields on Android. When a field
// is selected the box opens with the field's text and style (Show: state
// WaitShow); the native side confirms (OnDialogShow: Show), reports every
// edit, the return key and the keyboard height, and confirms the closing
// (OnDialogHide: Hide). Native messages arrive through the platform
// facade's "PlatformAPI" receiver (OnEditDialogShow, OnEditDialogHide,
// OnSoftInputHeight, OnInputTextChanged, OnInputReturn) once Install ran.
//
// Off Android the plugin calls do nothing and no message comes, so a state
// stays WaitShow after an opening. The scripts' keyboard callbacks: shown
// (height in pixels), possibly twice per opening (at the show and when the
// height is known), and hidden. Static, main thread; cleared with the engine.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ui/ui_input.h"
#include "lua/script_function.h"
#include "ui/native_edit_text_style.h"

namespace tessera {

class NativeEditDialog {
 public:
  enum class State { WaitShow = 0, Show = 1, WaitHide = 2, Hide = 3 };

  struct Hooks {
    std::function<void()> cover;
    std::function<void(std::string_view)> textChanged;
    std::function<void()> returnPressed;
    std::function<void()> finish;
    std::function<std::string(std::string_view)> validate;
  };

  // Listens to the platform facade's text-input messages and, on Android,
  // becomes the text fields' native editor. Idempotent.
  static void Install();

  static State currentState();
  static engine::UIInput* currentInput();
  static int32_t softIntputHeight();
  static Hooks& hooks();

  // The style of a field's opening (see the class comment of the style).
  static NativeEditTextStyle StyleFor(const engine::UIInput& input);
  // Opens the box for `input`, pointing the hooks at the field.
  static void Open(engine::UIInput& input);

  static void Show(engine::UIInput* input, std::string_view text, const NativeEditTextStyle& style);
  static void Hide();
  static void SetText(std::string_view text);
  static bool IsProcessing(const engine::UIInput* input);
  static std::string InputValidate(std::string_view text);
  static void Release();
  static void SetSoftInputShowCallback(lua::ScriptFunction fn);
  static void SetSoftInputHideCallback(lua::ScriptFunction fn);

  // Native messages.
  static void OnDialogShow();
  static void OnDialogHide();
  static void OnSoftInputHeight(std::string_view height);
  static void OnInputTextChanged(std::optional<std::string_view> text);
  static void OnInputReturn();
};

}  // namespace tessera
