// The native text input's exchange with the plugin, its native messages
// injected through the "PlatformAPI" receiver, and the interface's Utils.

#include <algorithm>

#include "engine/render/screen.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_root.h"
#include "platform/native_messages.h"
#include "platform/platform_api.h"
#include "ui/native_edit_dialog.h"
#include "ui/tests/ui_lua_test.h"
#include "update/game_version.h"

namespace tessera::testing {
namespace {

using engine::SceneObject;
using engine::UIInput;
using State = NativeEditDialog::State;

class NativeEditDialogTest : public UiLuaTest {
 protected:
  // The base constructor has already created the script table `events`. Both callbacks look that
  // global up when they run, so they still work after Events() replaces it with a new table.
  NativeEditDialogTest() {
    PlatformAPI::Setup();
    Run(R"(
      Utils.SetSoftInputShowCallback(function(h) events[#events + 1] = "shown " .. h end)
      Utils.SetSoftInputHideCallback(function() events[#events + 1] = "hidden" end)
    )");
  }
  // Runs one frame after the message, so that the expectations that follow see its effect.
  void Native(const char* method, const char* argument = "") {
    NativeMessages::Send("PlatformAPI", method, argument);
    Step();
  }
  // The label is added before the input, and the style test reaches it through input->label()
  // without ever assigning it.
  UIInput* Field(const std::string& name) {
    SceneObject* o = SceneObject::Create(name);
    o->AddComponent<engine::UILabel>();
    return o->AddComponent<UIInput>();
  }
};

TEST_F(NativeEditDialogTest, TheStyleMirrorsTheFieldInNativeForm) {
  // The screen height and the root's manualHeight give the scale for the text size expected below,
  // so changing either one changes that number.
  engine::Screen::SetResolution(1334, 750);
  SceneObject::Create("Root")->AddComponent<engine::UIRoot>()->manualHeight = 640;
  struct Case {
    UIInput::InputType type;
    UIInput::KeyboardType keyboard;
    // Automatic and Justified have no native value of their own here: both are expected to give
    // 17, the same as Center.
    engine::TextAlignment alignment;
    int flag, mode, gravity;
  } cases[] = {
      {UIInput::InputType::Password, UIInput::KeyboardType::Default, engine::TextAlignment::Left, 1, 0, 19},
      {UIInput::InputType::Standard, UIInput::KeyboardType::EmailAddress, engine::TextAlignment::Right, 0, 1, 21},
      {UIInput::InputType::AutoCorrect, UIInput::KeyboardType::URL, engine::TextAlignment::Center, 0, 4, 17},
      {UIInput::InputType::Standard, UIInput::KeyboardType::PhonePad, engine::TextAlignment::Automatic, 0, 3, 17},
      {UIInput::InputType::Standard, UIInput::KeyboardType::NumberPad, engine::TextAlignment::Justified, 0, 2, 17},
  };
  for (const Case& c : cases) {
    UIInput* input = Field("F");
    input->inputType = c.type;
    input->keyboardType = c.keyboard;
    input->characterLimit = 12;
    input->onReturnKey = UIInput::OnReturnKey::Submit;
    input->label()->set_alignment(c.alignment);
    input->label()->set_fontSize(30);
    const auto style = NativeEditDialog::StyleFor(*input);
    // at() throws on a missing key and std::get on a value of another type, so these lines also
    // check that each entry exists and is held as an int32_t.
    const auto& n = style.native();
    EXPECT_EQ(std::get<int32_t>(n.at("inputFlag")), c.flag);
    EXPECT_EQ(std::get<int32_t>(n.at("inputMode")), c.mode);
    EXPECT_EQ(std::get<int32_t>(n.at("alignment")), c.gravity);
    EXPECT_EQ(std::get<int32_t>(n.at("maxLength")), 12);
    EXPECT_EQ(std::get<int32_t>(n.at("inputReturn")), 1);
    EXPECT_EQ(std::get<int32_t>(n.at("width")), 300);
    EXPECT_EQ(std::get<int32_t>(n.at("textColorA")), 255);
    // Multiplying first matters: 750 * 30 = 22500, and 22500 / 640 is 35 after truncation, whereas
    // 30 / 640 on its own would already be 0.
    EXPECT_EQ(style.textSize, 750 * 30 / 640);  // integer arithmetic: 35
  }
}

TEST_F(NativeEditDialogTest, NativeMessagesDriveTheStateAndTheScriptsKeyboardCallbacks) {
  UIInput* first = Field("First");
  UIInput* second = Field("Second");
  NativeEditDialog::Open(*first);
  EXPECT_EQ(NativeEditDialog::currentState(), State::WaitShow);  // no native side answers here
  EXPECT_TRUE(NativeEditDialog::IsProcessing(first));
  EXPECT_FALSE(NativeEditDialog::IsProcessing(second));

  Native("OnSoftInputHeight", "640");  // while WaitShow: only kept
  EXPECT_EQ(Events(), Journal{});
  // Showing the dialog releases the height kept during WaitShow, which is why "shown 640" comes
  // first in the journal below.
  Native("OnEditDialogShow");
  EXPECT_EQ(NativeEditDialog::currentState(), State::Show);
  Native("OnSoftInputHeight", "0");
  Native("OnSoftInputHeight", "812");
  // Neither the 0 nor the unreadable height calls a script callback; they only set the stored
  // height to 0.
  Native("OnSoftInputHeight", "12px");  // not a number: 0
  EXPECT_EQ(NativeEditDialog::softIntputHeight(), 0);
  EXPECT_EQ(Events(), (Journal{"shown 640", "shown 812"}));
  // Held in one local so that begin() and end() belong to the same container.
  const auto messages = log.Messages();
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "OnSoftInputHeight  812"), 1);

  Native("OnInputTextChanged", "hello");
  EXPECT_EQ(first->value(), "hello");
  int submits = 0;
  first->onSubmit.Add([&] { ++submits; });
  Native("OnInputReturn");
  EXPECT_EQ(submits, 1);
  // Hiding takes two steps: the request only reaches WaitHide, and the native reply completes it.
  // The journal is read after both, so it doesn't show which of them called the script.
  NativeEditDialog::Hide();
  EXPECT_EQ(NativeEditDialog::currentState(), State::WaitHide);
  Native("OnEditDialogHide");
  EXPECT_EQ(NativeEditDialog::currentState(), State::Hide);
  EXPECT_EQ(Events(), Journal{"hidden"});
  EXPECT_FALSE(NativeEditDialog::IsProcessing(first));

  // Once released, the dialog has no field to write to, so a late text message must leave the old
  // value alone and validation returns its input unchanged.
  NativeEditDialog::Release();
  Native("OnInputTextChanged", "late");
  EXPECT_EQ(first->value(), "hello");
  EXPECT_EQ(NativeEditDialog::InputValidate("same"), "same");
}

TEST_F(NativeEditDialogTest, UtilsAnswerOnTheDesktop) {
  EXPECT_EQ(Eval("return Utils.GetNetworkType()"), "nil");
  EXPECT_EQ(Eval("return Utils.GetWifiSignal()"), "0");
  EXPECT_EQ(Eval("return Utils.GetClipBoardText()"), "nil");
  EXPECT_EQ(Eval("return Utils.GetUpdateMode()"), "0");
  EXPECT_EQ(Eval("return select('#', Utils.GetResVersion())"), "4");
  // Eval joins all results with commas, so the local keeps just the first of the four values.
  EXPECT_EQ(Eval("local a = Utils.GetResVersion() return a"), std::to_string(GameVersion::frameworkVersion));
  EXPECT_EQ(Eval("return Utils.FindShader('no such shader')"), "nil");
  EXPECT_EQ(Eval("return Utils.GetCenterServerUrl()"), "");
  EXPECT_NE(Eval("return Utils.GetGameSettingText()").find("\"updateMode\":0"), std::string::npos);
  Run("Utils.Vibrate()");

  // The launcher's object (and the launch screen under it) goes; nothing
  // happens once it is gone.
  struct Launcher : engine::Component {};
  // Registering an empty local component under this name lets AddComponent find it by name,
  // without the real launcher.
  engine.components().Register<Launcher>("GameLauncher");
  SceneObject* launcher = SceneObject::Create("GameLauncher");
  SceneObject* screen = SceneObject::Create("LaunchScreen", launcher);
  launcher->AddComponent("GameLauncher");
  Run("Utils.HideGameLoading()");
  EXPECT_TRUE(launcher->IsDestroyed());
  EXPECT_TRUE(screen->IsDestroyed());
  // The frame lets the destruction finish, so the second call finds no launcher and must still
  // raise no error.
  Step();
  Run("Utils.HideGameLoading()");
  // Covers a missing argument, one too many and one of the wrong type; each has to be refused with
  // an error that names the method.
  struct Bad {
    const char* call;
    const char* name;
  } bad[] = {{"Utils.RestoreGameRes()", "RestoreGameRes"},
             {"Utils.SetClipBoardText(1, 2)", "SetClipBoardText"},
             {"Utils.SetSoftInputShowCallback('x')", "SetSoftInputShowCallback"},
             {"Utils.GetWifiSignal(1)", "GetWifiSignal"},
             {"Utils.FindShader()", "FindShader"},
             {"Utils.HideGameLoading(1)", "HideGameLoading"}};
  for (const Bad& b : bad) EXPECT_EQ(ErrorOf(b.call), std::string("invalid arguments to method: Utils.") + b.name);
  // The prefixed alias reports the plain method name, without FUNCTAG_.
  EXPECT_EQ(ErrorOf("Utils.FUNCTAG_RestoreGameRes()"), "invalid arguments to method: Utils.RestoreGameRes");
  // Kept for last because it asks the application to quit.
  Run("Utils.RestoreGameRes(true)");
  EXPECT_TRUE(engine.application().quitRequested());
}

}  // namespace
}  // namespace tessera::testing
