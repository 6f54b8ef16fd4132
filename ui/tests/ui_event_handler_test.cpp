// Interface events from injected pointer input to the scripts' global
// event function, and the handler's control callbacks.

#include "engine/ui/tests/ui_test_scene.h"
#include "engine/ui/ui_center_on_child.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/ui_popup_list.h"
#include "engine/ui/ui_progress_bar.h"
#include "engine/ui/ui_scroll_view.h"
#include "engine/ui/ui_wrap_content.h"
#include "ui/game_event_handler.h"
#include "ui/tests/ui_lua_test.h"
#include "ui/ui_components.h"
#include "ui/ui_event_handler.h"

namespace tessera::testing {
namespace {

using engine::SceneObject;
using engine::UICollider;

class UIEventHandlerTest : public UiLuaTest {
 protected:
  UIEventHandlerTest() : ui(engine) { RegisterUiComponents(engine.components()); }

  // A hit area with a handler under `id`, published to scripts as `name`.
  UIEventHandler* Handler(const std::string& name, SceneObject* parent, int id, float x = 0, float y = 0,
                          int depth = 0) {
    SceneObject* o = ui.Area(name, parent, x, y, 200, 200, depth);
    auto* h = UIEventHandler::Get(o);
    SetGlobal(name.c_str(), h);
    Run(name + ":SetEventID(" + std::to_string(id) + ")");
    return h;
  }

  engine::testing::UIScene ui;
};

TEST_F(UIEventHandlerTest, AClickReachesTheTopHandlerThroughOverlappingPanelsByDepth) {
  SceneObject* low = ui.Panel("Low", 1);
  SceneObject* high = ui.Panel("High", 2);
  auto* under = Handler("under", low, 10, 0, 0, /*depth=*/50);  // higher widget depth, lower panel
  auto* over = Handler("over", high, 20, 50, 0);
  Run("under:AddEventType(2) over:AddEventType(2) over:AddEventType(2) over:AddEventType(5)");

  ui.Click(60, 0);
  // Registered twice, delivered once; press and release carry the flag.
  EXPECT_EQ(Events(), (Journal{"20,5,true", "20,5,false", "20,2"}));
  ui.Click(-90, 0);  // only the lower one is here
  EXPECT_EQ(Events(), Journal{"10,2"});

  // A disabled collider lets the click through to what lies below it; a
  // collider disabled behind the toolkit's back delivers nothing.
  over->sceneObject()->GetComponent<UICollider>()->set_enabled(false);
  ui.Click(60, 0);
  EXPECT_EQ(Events(), Journal{"10,2"});
  over->OnClick();
  over->OnPress(true);
  EXPECT_EQ(Events(), Journal{});

  Run("under:DelEventType(2) under:Call(7)");
  ui.Click(60, 0);
  EXPECT_EQ(Events(), Journal{"10,7"});
  (void)under;
}

TEST_F(UIEventHandlerTest, AClickOnAButtonAlsoReachesTheGlobalClickCallback) {
  GameEventHandler::CreateInstance();
  Run("GameEventHandler.Instance:SetClickCallback(function(go) events[#events + 1] = 'global ' .. go.name end)");
  Handler("button", ui.Panel("P", 1), 8);
  Run("button:AddEventType(2)");
  ui.Click(0, 0);
  EXPECT_EQ(Events(), (Journal{"8,2", "global button"}));
  GameEventHandler::Instance()->set_enabled(false);
  ui.Click(0, 0);
  EXPECT_EQ(Events(), Journal{"8,2"});
}

TEST_F(UIEventHandlerTest, ADragReportsItsStepsAndTheHandlerUnderThePointer) {
  SceneObject* base = ui.Panel("Base", 1);
  SceneObject* clipped = ui.Panel("Clipped", 2);
  auto* panel = clipped->GetComponent<engine::UIPanel>();
  panel->set_clipping(engine::UIPanel::Clipping::SoftClip);
  panel->set_baseClipRegion({-400, 0, 100, 100});  // shows nothing at the drag
  SceneObject* top = ui.Panel("Top", 3);
  Handler("shown", base, 1);
  Handler("hidden", clipped, 2);
  auto* dragged = Handler("dragged", top, 3);
  Run("dragged:AddEventType(11) dragged:AddEventType(12) dragged:AddEventType(15)");

  ui.MoveTo(0, 0);
  ui.Press(true);
  ui.MoveTo(30, 10);
  ui.MoveTo(40, 10);
  // The pointer is on the dragged object: the handler beneath it whose
  // panels show the point, the clipped one being higher but hidden.
  ASSERT_NE(dragged->GetUnderHandler(), nullptr);
  EXPECT_EQ(Eval("return dragged:GetUnderHandler().sceneObject"), "shown");
  EXPECT_EQ(Eval("return shown:GetUnderHandler()"), "nil");  // the last hit was another object
  panel->set_baseClipRegion({0, 0, 400, 400});
  EXPECT_EQ(Eval("return dragged:GetUnderHandler().sceneObject"), "hidden");

  // Switching the collider off mid-drag still delivers the drag to its end.
  dragged->sceneObject()->GetComponent<UICollider>()->set_enabled(false);
  ui.MoveTo(50, 10);
  ui.Press(false);
  EXPECT_EQ(Events(), (Journal{"3,11", "3,12,(30,10,0)", "3,12,(10,0,0)", "3,12,(10,0,0)", "3,15"}));
}

TEST_F(UIEventHandlerTest, ControlEventsFollowTheirControls) {
  SceneObject* o = ui.Area("field", ui.Panel("P", 1), 0, 0);
  auto* input = o->AddComponent<engine::UIInput>();
  auto* list = o->AddComponent<engine::UIPopupList>();
  auto* bar = o->AddComponent<engine::UIProgressBar>();
  auto* view = o->AddComponent<engine::UIScrollView>();
  auto* center = o->AddComponent<engine::UICenterOnChild>();
  auto* wrap = o->AddComponent<engine::UIWrapContent>();
  auto* h = UIEventHandler::Get(o);
  SetGlobal("h", h);
  Run("h:SetEventID(4) for _, t in ipairs({1, 8, 8, 9, 21, 24, 31, 41, 52, 99, 10}) do h:AddEventType(t) end");

  input->Submit();
  list->set_value("b");
  bar->set_value(0.5f);
  input->set_value("x");
  input->set_isSelected(true);
  view->onDragStarted();
  view->onStoppedMoving();
  SceneObject* child = SceneObject::Create("Child", o);
  center->CenterOn(child);
  o->GetComponent<engine::UIPanel>();  // the area has no panel of its own
  wrap->onInitializeItem(child, 0, 7);
  EXPECT_EQ(Events(), (Journal{"4,1", "4,8", "4,8", "4,8", "4,9", "4,21", "4,24", "4,31,Child", "4,52,Child,0,7"}));

  // Validation: the script's one-character answer replaces the character,
  // anything else rejects it; a validator already in place is kept.
  Run(R"(Utils.SetGlobalEventHanlder(function(id, t, ch)
           if t == 51 then if ch == "q" then return nil end return string.upper(ch) end
         end))");
  input->set_value("");
  h->AddEventType(51);
  input->Insert("aqb");
  EXPECT_EQ(input->value(), "AB");
  Run("h:DelEventType(51)");
  input->onValidate = [](std::string_view, size_t, char32_t ch) { return ch; };
  h->AddEventType(51);
  input->Insert("c");
  EXPECT_EQ(input->value(), "ABc");

  // Removal takes the callbacks off the controls.
  Run("h:DelEventType(8) h:DelEventType(21) h:DelEventType(31) h:DelEventType(52)");
  EXPECT_EQ(list->onChange.size(), 0u);
  EXPECT_EQ(bar->onChange.size(), 0u);
  EXPECT_FALSE(view->onDragStarted);
  EXPECT_FALSE(center->onCenter);
  EXPECT_FALSE(wrap->onInitializeItem);

  // Callbacks left on controls go quiet once the handler is gone.
  SceneObject::Destroy(h);
  Step();
  input->Submit();
  view->onStoppedMoving();
  Run("events = {}");
  EXPECT_TRUE(errors.empty());
}

TEST_F(UIEventHandlerTest, ClipMoveIsSetOnlyWhenThePanelHasNone) {
  SceneObject* o = ui.Panel("Scroll", 1);
  auto* panel = o->GetComponent<engine::UIPanel>();
  auto* h = UIEventHandler::Get(o);
  h->eventID = 6;
  h->AddEventType(41);
  panel->set_clipOffset({0, 5});
  EXPECT_EQ(Events(), Journal{"6,41,true"});
  h->DelEventType(41);
  EXPECT_FALSE(panel->onClipMove);
  panel->onClipMove = [](engine::UIPanel&) {};
  h->AddEventType(41);
  panel->set_clipOffset({0, 9});
  EXPECT_EQ(Events(), Journal{});
  h->AddEventType(21);  // no scroll view: nothing, no error
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace tessera::testing
