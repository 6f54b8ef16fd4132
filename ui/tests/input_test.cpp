// Gestures, hotkeys, picking and the joystick from injected input, with a
// real Lua state on the receiving end.

#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "engine/runtimes/gesture/touch_gestures.h"
#include "engine/ui/ui_collider.h"
#include "engine/ui/tests/ui_test_scene.h"
#include "engine/ui/ui_sprite.h"
#include "engine/ui/ui_toolkit.h"
#include "ui/hotkey_handler.h"
#include "ui/tests/ui_lua_test.h"
#include "ui/touch_gesture_handler.h"
#include "ui/touch_joystick.h"

namespace tessera::testing {
namespace {

using engine::SceneObject;

// Each test starts with the gesture handler running and a script callback that turns the arguments
// of each gesture into one journal entry. The handler is released with the fixture, so no callback
// outlives its test.
class InputTest : public UiLuaTest {
 protected:
  InputTest() {
    TouchGestureHandler::Init();
    Run("TouchGestureHandler.SetCallback(function(...) events[#events + 1] = journal(...) end)");
  }
  ~InputTest() override { TouchGestureHandler::Release(); }
};

TEST_F(InputTest, GesturesReachTheScriptWithTheirValues) {
  auto& input = engine.input();
  input.InjectTouchBegin(0, {100, 100});
  Step();
  input.InjectTouchBegin(1, {300, 100});  // a second finger during a touch sends no TouchDown
  Step();
  EXPECT_EQ(Eval("return TouchGestureHandler.GetTouchCount()"), "2");
  // The fingers move apart from 200 to 240 pixels, which is the 40 in "8,2,40".
  input.InjectTouchMove(0, {80, 100});
  input.InjectTouchMove(1, {320, 100});
  Step();
  // This finger lifts at (320,100), yet both closing entries carry (80,100), the place of the
  // finger that is still down.
  input.InjectTouchEnd(1, {320, 100});
  Step();
  input.InjectTouchEnd(0, {80, 100});
  Step();
  // With two real fingers the positions are the engine's touches 0 and 1.
  EXPECT_EQ(Events(), (Journal{"9", "1,(100,100)", "8,2,40", "2,(80,100)", "2,(80,100)"}));

  // A failing callback is reported and forwarding goes on.
  Run("TouchGestureHandler.SetCallback(function(t) if t == 9 then error('bad') end events[#events + 1] = t end)");
  // The callback raises for type 9, the first gesture of a touch, so that entry is absent below
  // and exactly one error is recorded.
  input.InjectTouchBegin(0, {10, 10});
  Step();
  // The finger rests for 0.6 s and then moves 50 pixels, so one touch covers both a long hold and
  // a drag.
  for (int i = 0; i < 30; ++i) Step(0.02f);
  input.InjectTouchMove(0, {60, 10});
  Step();
  input.InjectTouchEnd(0, {60, 10});
  Step();
  EXPECT_EQ(Events(), (Journal{"1", "4", "12", "3", "13", "2"}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("bad"), std::string::npos);
}

TEST_F(InputTest, HotkeysReportTheFramesKeysInWatchOrder) {
  HotkeyHandler::CreateInsatnce();
  HotkeyHandler::CreateInsatnce();
  auto* hotkeys = HotkeyHandler::Instance();
  // Key 98 is added first, 97 twice, and 99 is added and removed again. The watch list must end as
  // 98, 97, without a duplicate.
  Run(R"(
    local h = HotkeyHandler.Instance
    h:SetKeyDownCallback(function(keys) events[#events + 1] = "down " .. table.concat(keys, " ") end)
    h:SetKeyUpCallback(function(keys) events[#events + 1] = "up " .. table.concat(keys, " ") end)
    h:AddHotKey(98) h:AddHotKey(97) h:AddHotKey(97) h:AddHotKey(99) h:DelHotKey(99)
  )");
  // Step brings in the injected input and CallUpdate then reports it, so the two must run in this
  // order.
  auto frame = [&] {
    Step();
    hotkeys->CallUpdate();
  };
  // A goes down before B, but the report reads "98 97" because it follows the watch list. C is no
  // longer watched and never appears.
  engine.input().InjectKeyDown(engine::KeyCode::A);
  engine.input().InjectKeyDown(engine::KeyCode::B);
  engine.input().InjectKeyDown(engine::KeyCode::C);
  frame();  // the watched set changes at this step, before the keys are read
  engine.input().InjectKeyUp(engine::KeyCode::A);
  engine.input().InjectKeyUp(engine::KeyCode::C);
  frame();
  // A frame without new input must add nothing, although B is still held.
  frame();
  EXPECT_EQ(Events(), (Journal{"down 98 97", "up 97"}));
  EXPECT_EQ(hotkeys->hotkeyList, (std::vector<int32_t>{98, 97}));
  EXPECT_TRUE(hotkeys->keyDownList.empty());
}

TEST_F(InputTest, HotkeyHandlerGoesWithItsObjectAndAnEmptyWatchSetReportsNothing) {
  HotkeyHandler::CreateInsatnce();
  auto* hotkeys = HotkeyHandler::Instance();
  ASSERT_NE(hotkeys, nullptr);
  Run("HotkeyHandler.Instance:SetKeyDownCallback(function(keys) events[#events + 1] = table.concat(keys, ' ') end)");
  hotkeys->AddHotKey(97);
  engine.input().InjectKeyDown(engine::KeyCode::A);
  Step();
  hotkeys->CallUpdate();
  hotkeys->DelHotKey(97);  // the last watched key leaves: the next step reports and keeps nothing
  // The key is pressed again after it left the watch list, so a second "97" in the journal would
  // mean that the removal came too late.
  engine.input().InjectKeyDown(engine::KeyCode::A);
  Step();
  hotkeys->CallUpdate();
  Step();
  hotkeys->CallUpdate();
  EXPECT_EQ(Events(), (Journal{"97"}));
  EXPECT_TRUE(hotkeys->hotkeyList.empty());
  EXPECT_TRUE(hotkeys->keyDownList.empty());

  // The object is gone after the next step, and Instance must then answer null instead of a
  // dangling pointer.
  SceneObject::Destroy(hotkeys->sceneObject());
  Step();
  EXPECT_EQ(HotkeyHandler::Instance(), nullptr);
  HotkeyHandler::CreateInsatnce();  // a fresh one takes its place
  EXPECT_NE(HotkeyHandler::Instance(), nullptr);
}

TEST_F(InputTest, PickingFindsTheCollidersUnderAScreenPoint) {
  SceneObject* camObject = SceneObject::Create("Cam");
  auto* camera = camObject->AddComponent<engine::Camera>();
  SetGlobal("cam", camera);
  for (int i = 0; i < 3; ++i) {
    SceneObject* o = SceneObject::Create("Box" + std::to_string(i));
    o->transform().set_position({0, 0, float(30 - i * 10)});  // the last made is nearest
    auto* collider = o->AddComponent<engine::UICollider>();
    // Automatic sizing is switched off so that the collider keeps the size given here.
    collider->autoResize = false;
    collider->size = {2, 2, 0};
  }
  // At 800 by 600 the point (400,300) is the centre of the screen, where all three boxes lie one
  // behind another.
  engine::Screen::SetResolution(800, 600);
  // Three hits give six entries, two for each box.
  EXPECT_EQ(Eval("return #TouchGestureHandler.SelectMultiple(cam, 400, 300, -1)"), "6");
  // The boxes have no depth, so the hit point has the z of the nearest box, 10.
  EXPECT_EQ(Eval("local go, p = TouchGestureHandler.Select(cam, 400, 300, -1) return go, p"), "Box2,(0,0,10)");
  // A miss returns no values at all, not a nil, hence the count through select. The empty layer
  // mask below behaves the same way.
  EXPECT_EQ(Eval("return select('#', TouchGestureHandler.Select(cam, 5, 5, -1))"), "0");
  EXPECT_EQ(Eval("return select('#', TouchGestureHandler.SelectMultiple(cam, 400, 300, 0))"), "0");
}

TEST_F(InputTest, TheGestureScriptCanTellATapOnTheInterfaceFromATapOnTheWorld) {
  engine::testing::UIScene ui(engine);
  ui.Area("Button", ui.Panel("Panel", 0), 0, 0);
  Run("TouchGestureHandler.SetCallback(function(kind, at) "
      "  if kind == 2 then events[#events + 1] = tostring(UICamera.IsOverUI(at)) end end)");
  // The button lies around 0, so the first tap hits it and the one at 400 falls outside. Only kind
  // 2 is recorded, which leaves one entry for each tap.
  for (float x : {0.f, 400.f}) {
    engine.input().InjectTouchBegin(0, engine::testing::UIScene::ScreenAt(x, 0));
    Step();
    engine.input().InjectTouchEnd(0, engine::testing::UIScene::ScreenAt(x, 0));
    Step();
  }
  EXPECT_EQ(Events(), (Journal{"true", "false"}));
  // The message is built only when the check fails, so `front` is not called on an empty list.
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(InputTest, AnInterfaceMadeByAScriptTakesAClickOnItsButton) {
  // The script below adds components by name, so the names have to be registered first.
  engine::RegisterUIComponents(engine);
  // With a root height of 750 on a screen 750 pixels high, one unit is one pixel. The centred
  // button, 200 by 80, then covers x from 567 to 767 and y from 335 to 415.
  engine::Screen::SetResolution(1334, 750);
  // `clicks`, `collider` and `rootHeight` are left global because later checks read them from
  // separate chunks.
  Run(R"(
    clicks = 0
    local function child(name, parent)
      local o = engine.SceneObject.New(name)
      if parent then o.transform:SetParent(parent.transform, false) end
      return o
    end
    local root = child("Root")
    local r = root:AddComponent("UIRoot")
    r.manualHeight = 750
    r.fitHeight = true
    root:AddComponent("UICamera")
    local panel = child("Panel", root)
    panel:AddComponent("UIPanel")
    local b = child("Button", panel)
    local w = b:AddComponent("UIWidget")
    w.width, w.height = 200, 80
    collider = b:AddComponent("UICollider")
    local button = b:AddComponent("UIButton")
    button:AddOnClick(function() clicks = clicks + 1 end)
    local label = child("Label", b):AddComponent("UILabel")
    label.trueTypeFont = engine.TrueTypeFont.Find("no-such-font.ttf")
    label.text = "OK"
    rootHeight = r.activeHeight
  )");
  Step();
  // Press and release fall in separate frames. The point at 667 is the middle of the button and
  // 967 is 200 pixels past its right edge, so one click is counted.
  for (float x : {667.f, 967.f}) {  // on the button, then beside it
    engine.input().InjectMouseMove({x, 375});
    engine.input().InjectMouseButton(0, true);
    Step();
    engine.input().InjectMouseButton(0, false);
    Step();
  }
  EXPECT_EQ(Eval("return clicks .. ' ' .. rootHeight .. ' ' .. tostring(collider.autoResize)"), "1 750 true");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(InputTest, TheJoystickKeepsItsThumbWithinTheRadius) {
  SceneObject* o = SceneObject::Create("Joystick");
  o->AddComponent<engine::UIWidget>();
  auto* joystick = o->AddComponent<TouchJoystick>();
  engine::Vector2 pointer;
  // The joystick reads `pointer` by reference, so the test must set it before each call that
  // should see the new position.
  joystick->pointerPosition = [&] { return pointer; };
  joystick->bg = SceneObject::Create("Bg", o)->AddComponent<engine::UISprite>();
  joystick->thumb = SceneObject::Create("Thumb", o)->AddComponent<engine::UISprite>();
  joystick->set_Radius(100);
  // The background spans the whole circle, twice the radius.
  EXPECT_EQ(joystick->bg->width(), 200);
  EXPECT_EQ(joystick->thumb->width(), 80);
  int starts = 0, ends = 0;
  joystick->OnMoveStart = [&] { ++starts; };
  joystick->OnMoveEnd = [&] { ++ends; };

  joystick->OnPress(true);
  joystick->OnDragStart();
  // The pointer is 150 from the start, beyond the radius of 100, so the axis is cut to (100,0)
  // while Forward is the direction with length 1.
  pointer = {150, 0};
  joystick->OnDrag({150, 0});
  EXPECT_EQ(joystick->JoystickAxis(), (engine::Vector2{100, 0}));
  EXPECT_EQ(joystick->Forward(), (engine::Vector3{1, 0, 0}));
  joystick->OnDragEnd();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);

  // While inactive, a whole press and drag must change nothing: the counters stay at 1 and the
  // axis keeps (100,0) from the earlier drag.
  joystick->SetActive(false);
  pointer = {0, 50};
  joystick->OnPress(true);
  joystick->OnDragStart();
  joystick->OnDrag({0, 50});
  joystick->OnDragEnd();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(joystick->IsHolding());
  EXPECT_EQ(joystick->JoystickAxis(), (engine::Vector2{100, 0}));
}

}  // namespace
}  // namespace tessera::testing
