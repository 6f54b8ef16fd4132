// The launcher's views over the built-in templates the package carries:
// the dialog's replacement, layout and answers, the launch screen's tip,
// pictures and version line, and the test screen.

#include <gtest/gtest.h>

#include <filesystem>

#include "boot/launcher/built_in_dialogue_view_controller.h"
#include "boot/launcher/game_launcher_view_controller.h"
#include "boot/launcher/launch_scene.h"
#include "boot/launcher/update_setting_view_controller.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "engine/render/texture.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_label.h"
#include "testing/log_capture.h"
#include "ui/lan_manager.h"

namespace tessera {
namespace {

using Answer = BuiltInDialogueViewController::Answer;

// gtest builds the fixture anew for each test, so each test runs in its own engine. Child and
// Label search the dialog open at the time of the call, so the same path can lead to a different
// dialog after a replacement.
class LauncherViews : public ::testing::Test {
 protected:
  // The package folder is a parameter so that a derived fixture can run the same views over a
  // folder without the templates.
  explicit LauncherViews(std::string package = std::string(TESSERA_SOURCE_DIR) + "/boot/launcher/builtin")
      : engine({.packageFolder = std::move(package)}) {
    LaunchScene::Register(engine);
  }
  // Null when no dialog is open. The tests dereference the result directly, so a missing path ends
  // the run instead of failing one check.
  engine::SceneObject* Child(const char* path) const {
    auto* dialog = BuiltInDialogueViewController::Instance();
    return dialog ? dialog->sceneObject()->FindChild(path) : nullptr;
  }
  engine::UILabel* Label(const char* path) const {
    auto* child = Child(path);
    return child ? child->GetComponent<engine::UILabel>() : nullptr;
  }
  engine::Engine engine;
};

// Both dialogs write to one list, so a handler left over from the first dialog would show up in
// it.
TEST_F(LauncherViews, ASecondDialogReplacesTheFirstAndOnlyItsHandlersRun) {
  std::vector<std::string> calls;
  auto* first = BuiltInDialogueViewController::OpenView(
      "one", [&] { calls.push_back("ok one"); }, [&] { calls.push_back("cancel one"); }, DialogPivot::Left, "重试",
      "退出");
  auto* second = BuiltInDialogueViewController::OpenView(
      "two", [&] { calls.push_back("ok two"); }, {}, DialogPivot::Center, "确定", "");
  ASSERT_NE(first, nullptr);
  // The second opening hands back the same controller with new contents, so a pointer kept from
  // the first opening now acts on the second dialog.
  EXPECT_EQ(first, second) << "one dialog at a time";
  EXPECT_EQ(Label("SimpleWin/simple_InfoLabel")->text(), "two");
  EXPECT_EQ(Label("SimpleWin/simple_InfoLabel")->pivot(), engine::UIWidget::Pivot::Center);
  EXPECT_FALSE(Child("SimpleWin/simple_CancelButton")->activeSelf()) << "no second handler: one button";
  EXPECT_EQ(Child("SimpleWin/simple_OKButton")->transform().localPosition(),
            BuiltInDialogueViewController::SINGLE_BUTTON_POSITION);
  second->Press(Answer::Second);  // not shown: nothing happens
  EXPECT_TRUE(calls.empty());
  // The handler runs inside Press: its entry is checked below without stepping a frame.
  second->Press(Answer::First);
  EXPECT_EQ(calls, (std::vector<std::string>{"ok two"}));
  EXPECT_EQ(BuiltInDialogueViewController::Instance(), nullptr) << "pressing closes the dialog";
}

// Spacing follows the number of characters, not bytes: two get 12, three get 6, longer labels 1.
// "确定" and "Update" are both six bytes in UTF-8, yet the first gets 12 and the second 1.
TEST_F(LauncherViews, ButtonsGetTheirLabelsSpacingAndPlaces) {
  struct Case {
    std::string label;
    int spacing;
  };
  for (const Case& c : {Case{"确定", 12}, Case{"OK", 12}, Case{"重新连", 6}, Case{"重新连接", 1}, Case{"Update", 1}}) {
    BuiltInDialogueViewController::OpenView("m", [] {}, [] {}, DialogPivot::Left, c.label, "取消");
    EXPECT_EQ(Label("SimpleWin/simple_OKButton/simple_OKLabel")->text(), c.label);
    EXPECT_EQ(Label("SimpleWin/simple_OKButton/simple_OKLabel")->spacingX(), c.spacing) << c.label;
    // Each button is spaced by its own label: the two-character "取消" stays at 12 while the first
    // button's spacing changes from round to round.
    EXPECT_EQ(Label("SimpleWin/simple_CancelButton/simple_CancelLabel")->spacingX(), 12);
  }
  // The loop's last dialog is still open here; its left pivot must bring left-aligned text with
  // it.
  EXPECT_EQ(Label("SimpleWin/simple_InfoLabel")->pivot(), engine::UIWidget::Pivot::Left);
  EXPECT_EQ(Label("SimpleWin/simple_InfoLabel")->alignment(), engine::TextAlignment::Left);
  // Two buttons again after a one-button dialog: the first goes back to its own place.
  auto place = Child("SimpleWin/simple_OKButton")->transform().localPosition();
  // A one-button dialog moves the first button and hides the second. The next opening has to undo
  // both, or the changes would leak into it.
  BuiltInDialogueViewController::OpenView("m", [] {}, {}, DialogPivot::Center, "确定", "");
  BuiltInDialogueViewController::OpenView("m", [] {}, [] {}, DialogPivot::Center, "确定", "取消");
  EXPECT_EQ(Child("SimpleWin/simple_OKButton")->transform().localPosition(), place);
  EXPECT_TRUE(Child("SimpleWin/simple_CancelButton")->activeSelf());
}

// The second button's handler opens a dialog while Press is still running. Press therefore has to
// close the old dialog before it calls the handler; closing afterwards would take the new dialog
// down too.
TEST_F(LauncherViews, AHandlerMayOpenTheNextDialog) {
  int secondOk = 0;
  BuiltInDialogueViewController::OpenView(
      "first", [] {}, [&] {
        BuiltInDialogueViewController::OpenView("next", [&] { ++secondOk; }, {}, DialogPivot::Center, "确定", "");
      },
      DialogPivot::Center, "确定", "取消");
  BuiltInDialogueViewController::Instance()->Press(Answer::Second);
  // Instance would be null here if the close came after the handler.
  ASSERT_NE(BuiltInDialogueViewController::Instance(), nullptr);
  EXPECT_EQ(BuiltInDialogueViewController::Instance()->message(), "next");
  // The new dialog must stay registered when the old object is destroyed, since the press below
  // goes through Instance.
  engine.Step(0.016f);  // the first dialog's object goes at the end of the frame
  BuiltInDialogueViewController::Instance()->Press(Answer::First);
  EXPECT_EQ(secondOk, 1);
}

// The answer is set before the dialog opens and takes effect on the next engine step, never inside
// OpenView. The log must name both the question and the button pressed.
TEST_F(LauncherViews, AutomaticAnswersPressTheChosenButtonAFrameLaterAndAreLogged) {
  // Created before the first dialog, so that the lines logged while one opens are captured as
  // well.
  tessera::testing::LogCapture log;
  std::string pressed;
  for (auto [answer, expected] : {std::pair{Answer::First, "重试"}, std::pair{Answer::Second, "退出"}}) {
    BuiltInDialogueViewController::SetAutoAnswer(answer);
    BuiltInDialogueViewController::OpenView(
        "加载出错", [&] { pressed = "重试"; }, [&] { pressed = "退出"; }, DialogPivot::Left, "重试", "退出");
    EXPECT_TRUE(pressed.empty()) << "visible for a frame first";
    engine.Step(0.016f);
    EXPECT_EQ(pressed, expected);
    // Without this the next round's check that nothing was pressed yet would see the old value.
    pressed.clear();
  }
  // A single-button dialog answers with its only button whatever was asked.
  BuiltInDialogueViewController::OpenView("致命错误", [&] { pressed = "确定"; }, {}, DialogPivot::Center, "确定", "");
  // The answer still in force is Second, from the loop's last round. This dialog was opened
  // without a second handler, so its first button is pressed instead.
  engine.Step(0.016f);
  EXPECT_EQ(pressed, "确定");
  // The opening line puts each shown button in brackets, so two buttons give two brackets and the
  // single-button dialog below gives one.
  EXPECT_TRUE(log.Has("BuiltInDialogue: 加载出错 [重试] [退出]"));
  EXPECT_TRUE(log.Has("BuiltInDialogue answer: [退出]"));
  EXPECT_TRUE(log.Has("BuiltInDialogue: 致命错误 [确定]"));
  EXPECT_TRUE(log.Has("BuiltInDialogue answer: [确定]"));
}

TEST_F(LauncherViews, TheLaunchScreenShowsTipsPicturesAndTheVersion) {
  auto* screen = GameLauncherViewController::OpenView("v0");
  ASSERT_NE(screen, nullptr);
  // Opening again returns the screen already open and drops the new text: the version line checked
  // next still reads "v0".
  EXPECT_EQ(GameLauncherViewController::OpenView("other"), screen);
  EXPECT_EQ(screen->versionText(), "v0");
  EXPECT_FALSE(screen->tipVisible()) << "no tip yet";
  GameLauncherViewController::ShowTips("初始化游戏");
  EXPECT_TRUE(screen->tipVisible());
  EXPECT_EQ(screen->tipText(), "初始化游戏");
  // An empty text hides the tip; the next non-empty one has to bring it back.
  GameLauncherViewController::ShowTips("");
  EXPECT_FALSE(screen->tipVisible());
  GameLauncherViewController::ShowTips("加载公共资源");
  EXPECT_TRUE(screen->tipVisible());

  GameLauncherViewController::ShowSplash();
  // Fatal on failure, because the next line dereferences the picture.
  ASSERT_NE(screen->background(), nullptr);
  EXPECT_EQ(screen->background()->width(), 64) << "the package's splash picture";
  // Kept so that the check after ShowLoadingBg can tell a real change of picture from a change of
  // name alone.
  auto splash = screen->background();
  GameLauncherViewController::ShowLoadingBg();
  EXPECT_NE(screen->background(), splash);
  EXPECT_EQ(screen->backgroundName(), "Textures/loginBG");

  GameLauncherViewController::ShowVersion("1.21.3", 7, "1.21.5", 9);
  EXPECT_EQ(screen->versionText(), "App:1.0.0 Base:1.21.3.7 Res:1.21.5.9");
  auto* reset = screen->sceneObject()->FindChild("TopRightAnchor/resetBtn/Label");
  EXPECT_EQ(reset->GetComponent<engine::UILabel>()->text(), "[u]自助修复[-]");

  // The object is destroyed directly, not through the controller, so Instance has to turn null by
  // itself once the frame has ended.
  engine::SceneObject::Destroy(screen->sceneObject());
  engine.Step(0.016f);
  EXPECT_EQ(GameLauncherViewController::Instance(), nullptr);
  GameLauncherViewController::ShowTips("nobody shows this");  // no screen: nothing happens
}

// The click only opens the question. The test answers with the second button, so it covers the
// question and its dismissal but not the repair.
TEST_F(LauncherViews, TheRepairButtonAsksBeforeCleaning) {
  GameLauncherViewController::OpenView("");
  GameLauncherViewController::OnResetClick();
  auto* dialog = BuiltInDialogueViewController::Instance();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->message(), "更新补丁失败，无法进入游戏，可尝试修复");
  EXPECT_EQ(dialog->pivot(), DialogPivot::Left);
  EXPECT_EQ(dialog->okLabel(), "修复");
  EXPECT_EQ(dialog->cancelLabel(), "取消");
  dialog->Press(Answer::Second);
  EXPECT_EQ(BuiltInDialogueViewController::Instance(), nullptr);
}

// The screen is closed by each choice, which is why the loop further down can open a new one with
// a new handler in every round.
TEST_F(LauncherViews, TheTestScreenOpensOnceAndHandsOverTheChosenMode) {
  std::vector<UpdateSettingMode> chosen;
  auto* screen = UpdateSettingViewController::OpenView([&](UpdateSettingMode m) { chosen.push_back(m); });
  ASSERT_NE(screen, nullptr);
  // This handler empties the list, so if it had replaced the first one, the press below would
  // leave no OFFICIAL_TEST entry to find.
  EXPECT_EQ(UpdateSettingViewController::OpenView([&](UpdateSettingMode) { chosen.clear(); }), screen)
      << "opening it again while open does nothing";
  screen->Press(2);
  EXPECT_EQ(chosen, (std::vector<UpdateSettingMode>{UpdateSettingMode::OFFICIAL_TEST}));
  EXPECT_EQ(UpdateSettingViewController::Instance(), nullptr);
  // Button numbers are not the enum's values: button 5 hands over SKIP_UPDATE, which is 0. Button
  // 4 is left out because it cleans the data and quits without handing over a mode.
  for (auto [button, mode] : {std::pair{1, UpdateSettingMode::DEV_TEST}, std::pair{3, UpdateSettingMode::OFFICIAL},
                              std::pair{5, UpdateSettingMode::SKIP_UPDATE}}) {
    UpdateSettingViewController::OpenView([&](UpdateSettingMode m) { chosen.push_back(m); })->Press(button);
    EXPECT_EQ(chosen.back(), mode);
  }
}

// In English the views show the built-in table's translations: the
// repair question and its buttons, the test screen's buttons; the table
// carries an English and a Traditional Chinese text for each of its entries.
TEST_F(LauncherViews, InEnglishTheViewsShowTheTablesTranslations) {
  LanManager::Init();
  // Fatal, since the loop below would pass over an empty table without checking anything.
  ASSERT_FALSE(LanManager::lanText().empty());
  for (const auto& [cn, entry] : LanManager::lanText()) {
    EXPECT_FALSE(entry.en.empty()) << cn;
    EXPECT_FALSE(entry.tw.empty()) << cn;
  }
  // Set before the views open: the test screen translates its labels once, while opening, and a
  // later change of language would not reach them.
  engine.prefs().SetString(std::string(LanManager::LAN_PREF_KEY), "en");
  GameLauncherViewController::OpenView("");
  GameLauncherViewController::OnResetClick();
  EXPECT_EQ(Label("SimpleWin/simple_InfoLabel")->text(), "The update failed and the game cannot start. Try a repair.");
  EXPECT_EQ(Label("SimpleWin/simple_OKButton/simple_OKLabel")->text(), "Repair");
  EXPECT_EQ(Label("SimpleWin/simple_CancelButton/simple_CancelLabel")->text(), "Cancel");
  auto* screen = UpdateSettingViewController::OpenView([](UpdateSettingMode) {});
  ASSERT_NE(screen, nullptr);
  std::vector<std::string> labels;
  // Runs in button order, so the expected list below reads as Button1 to Button5, including
  // Button4, which has a label but no mode.
  for (int i = 1; i <= 5; ++i) {
    auto* label = screen->sceneObject()->FindChild("Button" + std::to_string(i) + "/Label");
    labels.push_back(label->GetComponent<engine::UILabel>()->text());
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Development test", "Release test", "Release", "Clear data",
                                              "Skip the update"}));
}

// Runs the same views over a package folder that lacks the built-in templates, to check what each
// view does without one.
class LauncherViewsWithoutTemplates : public LauncherViews {
 protected:
  LauncherViewsWithoutTemplates() : LauncherViews(std::string(TESSERA_SOURCE_DIR) + "/boot/launcher/tests") {}
};

// The launch screen cannot open without its template, but the dialog must, because a launch that
// fails still has to ask the player what to do.
TEST_F(LauncherViewsWithoutTemplates, TheDialogStillAsksWhenThePackageLacksItsTemplate) {
  EXPECT_EQ(GameLauncherViewController::OpenView(""), nullptr);
  // With no screen open the tip is dropped; the call only has to return.
  GameLauncherViewController::ShowTips("no screen");
  bool cancelled = false;
  auto* dialog = BuiltInDialogueViewController::OpenView("m", [] {}, [&] { cancelled = true; }, DialogPivot::Left,
                                                         "更新", "退出");
  ASSERT_NE(dialog, nullptr);
  // The dialog made without a template keeps the template's child paths, so the same lookups work
  // on both.
  EXPECT_EQ(Label("SimpleWin/simple_CancelButton/simple_CancelLabel")->text(), "退出");
  dialog->Press(Answer::Second);
  EXPECT_TRUE(cancelled);
}

}  // namespace
}  // namespace tessera
