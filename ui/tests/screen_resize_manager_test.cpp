// Screen adaptation on phones with and without a display cut-out, with the
// orientation turned by hand and frames stepped.

#include "engine/render/screen.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/ui_widget.h"
#include "timing/timer.h"
#include "ui/screen_resize_manager.h"
#include "ui/tests/ui_lua_test.h"

namespace tessera::testing {
namespace {

using engine::SceneObject;
using engine::ScreenOrientation;

// Fixes the screen at 2436 by 1125 in LandscapeLeft before a test body asks for the manager; the
// sizes expected below derive from it.
class ScreenResizeTest : public UiLuaTest {
 protected:
  ScreenResizeTest() {
    engine::Screen::SetResolution(2436, 1125);
    engine::Screen::set_orientation(ScreenOrientation::LandscapeLeft);
  }
  // A widget centred on its pivot, published as `name`.
  engine::UIWidget* Widget(const char* name) {
    auto* w = SceneObject::Create(name)->AddComponent<engine::UIWidget>();
    SetGlobal(name, w);
    return w;
  }
};

TEST_F(ScreenResizeTest, APhoneWithoutCutOutChangesNothing) {
  auto& m = ScreenResizeManager::Instance();
  EXPECT_EQ(m.phoneState(), PhoneState::Default);
  EXPECT_FALSE(m.IsNeedResize());
  EXPECT_EQ(Eval("return ScreenResizeManager.Instance:GetRect()"), "nil");
  auto* w = Widget("bg");
  Run("ScreenResizeManager.Instance:ScreenFilling(bg, 20)");
  // Had the filling run, the width would be 2436 + 20 = 2456, as in the cut-out test.
  EXPECT_EQ(w->width(), 100);
  EXPECT_FALSE(Timer::Instance()->IsTimerExist(ScreenResizeManager::TIMER_NAME));
  EXPECT_EQ(Eval("return ScreenResizeManager.GetPhoneState()"), "1");  // never written
}

TEST_F(ScreenResizeTest, ACutOutPhoneGetsMirroredRectanglesAndFollowsTheTurn) {
  // Set before this test first calls Instance(), so the manager meets a cut-out phone from its
  // first use.
  ScreenResizeManager::device().safeAreaX = 110;
  auto& m = ScreenResizeManager::Instance();
  ASSERT_TRUE(m.IsNeedResize());
  // The inset comes off the width once: 2436 - 110 = 2326. A 110 strip on the left shifts the
  // centred rectangle by half of it, so X is 55.
  EXPECT_EQ(Eval("local r = ScreenResizeManager.Instance:GetRect() return r.Width, r.Height, r.X, r.Y, r.Left"),
            "2326,1125,55,0,110");
  Run(R"(ScreenResizeManager.Instance:SetOnOrientationChangedCallback(function() events[#events + 1] = "turned" end))");

  for (int i = 0; i < 5; ++i) Step(0.05f);
  EXPECT_EQ(Events(), Journal{});  // the first reading never calls
  engine::Screen::set_orientation(ScreenOrientation::LandscapeRight);
  // Events() emptied the journal above, so the one entry expected after these steps comes from the
  // turn alone.
  Step(0.06f);
  Step(0.06f);
  EXPECT_EQ(Events(), Journal{"turned"});
  EXPECT_TRUE(m.IsOrientationRight());
  // The strip is now on the right: X changes sign and the 110 moves from Left to Right.
  EXPECT_EQ(Eval("local r = ScreenResizeManager.Instance:GetRect() return r.X, r.Left, r.Right"), "-55,0,110");

  // Fitting a panel and filling the screen around a pivot.
  SceneObject* window = SceneObject::Create("Window");
  // The panel sits on a child, so ResizePanel has to look below the object it is given.
  SceneObject* inner = SceneObject::Create("Inner", window);
  auto* panel = inner->AddComponent<engine::UIPanel>();
  m.ResizePanel(window, true);
  EXPECT_EQ(panel->clipping(), engine::UIPanel::Clipping::SoftClip);
  EXPECT_EQ(panel->baseClipRegion(), (engine::Vector4{-55, 0, 2326, 1125}));
  m.ResizePanel(window, false);
  EXPECT_EQ(panel->clipping(), engine::UIPanel::Clipping::ConstrainButDontClip);

  auto* bg = Widget("bg");
  Run("ScreenResizeManager.Instance:ScreenFilling(bg, 20)");
  // The margin is added to the whole screen, not to the safe rectangle: 2436 + 20 = 2456 and 1125
  // + 20 = 1145.
  EXPECT_EQ(bg->width(), 2456);
  EXPECT_EQ(bg->height(), 1145);
  EXPECT_EQ(bg->transform().localPosition().x, 0);  // centred on its pivot
  Run("ScreenResizeManager.Instance:ForceScreenSize(bg)");
  EXPECT_EQ(bg->width(), 2436);
}

TEST_F(ScreenResizeTest, FullSizeWidgetsAndThePreferences) {
  auto* tall = SceneObject::Create("Tall")->AddComponent<engine::UIWidget>();
  tall->sceneObject()->AddComponent<AutoBasedOnFullHeight>();
  auto* wide = SceneObject::Create("Wide")->AddComponent<engine::UIWidget>();
  wide->sceneObject()->AddComponent<AutoBasedOnFullWidth>();
  // The components need a frame to size their widgets. Both results are the screen side plus 10:
  // 1125 + 10 and 2436 + 10.
  Step();
  EXPECT_EQ(tall->height(), 1135);
  EXPECT_EQ(wide->width(), 2446);
  Run("ScreenResizeManager.SetScreenOrientation(4) ScreenResizeManager.SetPhoneState(2)");
  EXPECT_EQ(Eval("return ScreenResizeManager.GetScreenOrientation(), ScreenResizeManager.GetPhoneState()"), "4,2");
}

}  // namespace
}  // namespace tessera::testing
