// The scripts' global event function, the application-wide event handler,
// the delayed show and the guide tag, driven by hand-stepped frames.

#include "assets/global_event_hanlder.h"
#include "engine/log/engine_log.h"
#include "ui/bind_guide_object.h"
#include "ui/game_event_handler.h"
#include "ui/tests/ui_lua_test.h"
#include "ui/ui_delay_player.h"

namespace tessera::testing {
namespace {

using GlobalEventsTest = UiLuaTest;

// The fixture has already installed a function that writes to the journal, so the first call needs
// no setup. Later events must appear only in `second`, and the trailing true shows that extra
// arguments are passed on.
TEST_F(GlobalEventsTest, ReplacingTheGlobalFunctionSendsLaterEventsOnlyToTheNewOne) {
  GlobalEventHanlder::Call(7, 2);
  Run("second = {} Utils.SetGlobalEventHanlder(function(...) second[#second + 1] = journal(...) end)");
  GlobalEventHanlder::Call(7, 5, true);
  EXPECT_EQ(Events(), Journal{"7,2"});
  EXPECT_EQ(Eval("return table.concat(second, ';')"), "7,5,true");

  EXPECT_EQ(ErrorOf("Utils.SetGlobalEventHanlder(3)"), "invalid arguments to method: Utils.SetGlobalEventHanlder");
  // A failing function is reported and the caller goes on.
  Run("Utils.SetGlobalEventHanlder(function() error('boom') end)");
  // Call answers false when the function raises. The error goes to `errors` instead of reaching
  // the caller.
  EXPECT_FALSE(GlobalEventHanlder::Call(1, 2));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("boom"), std::string::npos);
}

TEST_F(GlobalEventsTest, EventsBeforeAnyFunctionAreDropped) {
  // An empty callback removes the fixture's function. The result is false, as for a failing
  // function, but no error is recorded.
  GlobalEventHanlder::SetCallback({});
  EXPECT_FALSE(GlobalEventHanlder::Call(1, 2));
  EXPECT_TRUE(errors.empty());
}

TEST_F(GlobalEventsTest, GameEventHandlerForwardsClicksPauseAndFocus) {
  EXPECT_EQ(Eval("return GameEventHandler.Instance"), "nil");
  GameEventHandler::CreateInstance();
  // The second call is deliberate: it must log one error.
  GameEventHandler::CreateInstance();
  EXPECT_EQ(log.Errors(), std::vector<std::string>{"GameEventHandler.Instance already exist"});
  auto* handler = GameEventHandler::Instance();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->sceneObject()->name(), "GameEventHandler");
  EXPECT_TRUE(handler->sceneObject()->keptAcrossScenes());

  // All three callbacks append to the same list, so the check below also covers the order in which
  // they ran.
  Run(R"(
    local h = GameEventHandler.Instance
    h:SetClickCallback(function(go) events[#events + 1] = "click " .. journal(go) end)
    h:SetApplicationPauseCallback(function(p) events[#events + 1] = "pause " .. journal(p) end)
    h:SetApplicationFocusCallback(function(f) events[#events + 1] = "focus " .. journal(f) end)
  )");
  engine::SceneObject* button = engine::SceneObject::Create("Button");
  // The click is handed over directly, while pause and focus go through the engine and so also
  // test its delivery to the handler.
  handler->OnGlobalClick(button);
  engine.SetApplicationPaused(true);
  engine.SetApplicationPaused(false);
  engine.SetApplicationFocused(false);
  // Reading the journal also empties it, which is why the last check of this test expects nothing
  // but "new".
  EXPECT_EQ(Events(), (Journal{"click Button", "pause true", "pause false", "focus false"}));

  // Disabled, it hears no clicks; a replaced callback is the only one called.
  handler->set_enabled(false);
  // If this click got through, the old callback would leave "click Button" ahead of "new".
  handler->OnGlobalClick(button);
  handler->set_enabled(true);
  Run("GameEventHandler.Instance:SetClickCallback(function() events[#events + 1] = 'new' end)");
  handler->OnGlobalClick(button);
  EXPECT_EQ(Events(), Journal{"new"});
}

TEST_F(GlobalEventsTest, DelayPlayerShowsItsTargetOnceAfterEachReset) {
  engine::SceneObject* owner = engine::SceneObject::Create("Owner");
  engine::SceneObject* target = engine::SceneObject::Create("Target", owner);
  auto* player = owner->AddComponent<UIDelayPlayer>();
  player->delay = 1.5f;
  player->target = &target->transform();
  // Switching off and on after the fields are set makes the reset work with this delay and target.
  player->set_enabled(false);
  player->set_enabled(true);  // enabling resets: hidden, waiting
  EXPECT_FALSE(target->activeSelf());

  // Counts the frames until the target shows. The limit of 100 turns a target that never appears
  // into a wrong count instead of an endless loop.
  auto framesUntilShown = [&] {
    int frames = 0;
    while (!target->activeSelf() && frames < 100) {
      Step(0.25f);  // exact in binary, so the sums are too
      ++frames;
    }
    return frames;
  };
  // Six frames add up to exactly 1.5, which does not exceed the delay; the seventh makes 1.75.
  EXPECT_EQ(framesUntilShown(), 7);  // the wait must exceed 1.5 s: 6 x 0.25 is not enough
  // Another 3 s, twice the delay, must not hide the target again.
  for (int i = 0; i < 30; ++i) Step(0.1f);
  EXPECT_TRUE(target->activeSelf());
  EXPECT_EQ(player->playCount(), 0);

  player->reset = true;
  Step(0.25f);  // the frame that finds the flag already counts
  EXPECT_FALSE(player->reset);
  EXPECT_FALSE(target->activeSelf());
  // The frame above already counted 0.25 s, so six more reach 1.75, the same seven frames in total
  // as the first time.
  EXPECT_EQ(framesUntilShown(), 6);
}

TEST_F(GlobalEventsTest, GuideTagWithoutIdIsAnError) {
  engine::SceneObject* o = engine::SceneObject::Create("Guide");
  auto* unset = o->AddComponent<BindGuideObject>();
  auto* set = engine::SceneObject::Create("Guide2")->AddComponent<BindGuideObject>();
  // The id is set after the component is added but before the first step. Only the other tag logs,
  // so the check must wait for the frame.
  set->guideId = 12;
  Step();
  EXPECT_EQ(log.Errors(), std::vector<std::string>{"未定义引导ID"});
  SetGlobal("guide", unset);
  Run("guide.guideId = 5");
  // The method and the field must give the same number after a script changes the id.
  EXPECT_EQ(Eval("return guide:GetGuideId(), guide.guideId"), "5,5");
}

}  // namespace
}  // namespace tessera::testing
