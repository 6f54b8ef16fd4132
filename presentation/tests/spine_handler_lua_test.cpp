/*
 * Plays Spine animations through SpineHandler from Lua and compares the journal of reported events
 * with the frames they should fall in. Scripts start or queue animations, Frames advances the
 * engine in fixed steps, and the callback onEvent appends to a Lua table that Events joins into
 * one string. In the journal, kind 0 is a start reported during the call, 1 a queued animation's
 * start and 2 a completion. The last test loads the sample slime from its JSON instead of using
 * the fixture's skeleton.
 */
#include <gtest/gtest.h>

#include "assets/global_event_hanlder.h"
#include "engine/engine.h"
#include "engine/runtimes/spine/tests/spine_fixture.h"
#include "engine/scene/scene_object.h"
#include "lua/tests/lua_test_fixture.h"
#include "presentation/presentation_lua.h"
#include "presentation/spine_handler.h"
#include "presentation/tests/render_classes_lua.h"
#include "testing/log_capture.h"

namespace tessera {
namespace {

using engine::spine::SkeletonAnimation;

// The sample skeleton (idle 1 s, walk 0.5 s, wave 1.5 s) with a handler,
// as the global `handler`; the global event function journals
// "frame:id:type:key" into `events`. Frames are 0.125 s.
class SpineHandlerLuaTest : public lua::testing::LuaTest {
 protected:
  SpineHandlerLuaTest() {
    testing::PublishRenderClasses(state);
    RegisterPresentationBindings(state);
    auto* object = engine::SceneObject::Create("hero");
    skeleton = object->AddComponent<SkeletonAnimation>();
    skeleton->Initialize(engine::spine::testing::LoadHero());
    handler = object->AddComponent<SpineHandler>();
    testing::SetGlobal(state, "handler", handler);
    Run(R"(
      frame, events = 0, {}
      function onEvent(id, kind, key) events[#events + 1] = frame .. ":" .. id .. ":" .. kind .. ":" .. key end
    )");
    // This must follow the script above, which defines the function being fetched.
    GlobalEventHanlder::SetCallback(state.GetFunction("onEvent"));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // Counted before the step, so events of the first step carry 1, while those raised by a call
      // between steps carry the number of the last finished frame.
      Run("frame = frame + 1");
      engine.Step(0.125f);
    }
  }
  std::string Events() { return Eval("return table.concat(events, ' ')"); }

  engine::Engine engine;
  tessera::testing::LogCapture log;
  SkeletonAnimation* skeleton = nullptr;
  SpineHandler* handler = nullptr;
};

TEST_F(SpineHandlerLuaTest, AQueuedAnimationReportsStartThenCompleteAtItsFrames) {
  Run(R"(
    handler:SetEventID(7)
    handler:SetAnimation(0, "walk", false, "walking", "walked")
    handler:AddAnimation(0, "idle", false, 0, "idling", "idled")
  )");
  EXPECT_EQ(Events(), "0:7:0:walking");  // Sync, during the call
  // Three frames make 0.375 s, short of walk's 0.5 s; the fourth reaches it.
  Frames(3);
  EXPECT_EQ(Events(), "0:7:0:walking");
  Frames(1);  // walk's 0.5 s are up; idle begins
  EXPECT_EQ(Events(), "0:7:0:walking 4:7:2:walked 4:7:1:idling");
  // Idle lasts 1 s, which is eight frames, so it completes in frame 4 + 8 = 12.
  Frames(8);
  EXPECT_EQ(Events(), "0:7:0:walking 4:7:2:walked 4:7:1:idling 12:7:2:idled");
  // A positive delay counts from the start of the animation before: idle
  // began 1 s ago, so the wave begins with the next frame.
  Run("events = {} handler:AddAnimation(0, 'wave', false, 0.25, 'waving', '')");
  // Clearing events leaves the frame count at 12, so the next step is 13. The second step shows
  // that the start is reported once.
  Frames(2);
  EXPECT_EQ(Events(), "13:7:1:waving");
}

TEST_F(SpineHandlerLuaTest, LoopsReportEveryLoopAndEmptyKeysReportNothing) {
  Run("handler:SetAnimation(0, 'walk', true, '', 'step')");
  // Wave's 1.5 s end exactly in frame 12, so its silence comes from the empty key and not from a
  // run that is too short.
  Run("handler:SetAnimation(1, 'wave', false, '', '')");
  Frames(12);
  EXPECT_EQ(Events(), "4:0:2:step 8:0:2:step 12:0:2:step");
}

TEST_F(SpineHandlerLuaTest, StoppingFreezesAndStartingAnyAnimationResumes) {
  Run("handler:SetAnimation(0, 'walk', true, '', 'step')");
  Frames(2);
  Run("handler:StopAnimation()");
  Frames(8);
  EXPECT_EQ(Events(), "");
  // Two frames gave 0.25 s, and the eight after the stop added nothing, though the frame count
  // went on to 10.
  EXPECT_FLOAT_EQ(skeleton->state()->GetCurrent(0)->trackTime(), 0.25f);
  Run("handler:AddAnimation(0, 'idle', true, 0, '', '')");
  EXPECT_FLOAT_EQ(skeleton->state()->timeScale, 1);
  Run("handler:SetTimeScale(2)");
  // At double speed one frame adds 0.25 s, taking walk from 0.25 s to the end of its loop at 0.5
  // s, in frame 11.
  Frames(1);
  EXPECT_EQ(Events(), "11:0:2:step");
  Run("handler:SetFlipX(true) handler:SetFlipY(false)");
  EXPECT_TRUE(skeleton->skeleton()->flipX);

  handler->ClearLastAll();
  EXPECT_EQ(skeleton->state()->GetCurrent(0), nullptr);
  EXPECT_FLOAT_EQ(skeleton->skeleton()->FindBone("hip")->x, 5);
}

TEST_F(SpineHandlerLuaTest, AnimationNamesAndErrors) {
  // The C++ list leads with an empty entry. Lua's table.concat joins from index 1, so the result
  // also shows that scripts do not find that entry there.
  EXPECT_EQ(Eval("return table.concat(handler:GetAnimationNames(), ',')"), "idle,walk,wave");
  EXPECT_EQ(handler->GetAnimationNames(), (std::vector<std::string>{"", "idle", "walk", "wave"}));
  // One key is missing here, and below the delay is a string; both calls are refused before
  // anything is reported.
  EXPECT_EQ(ErrorOf("handler:SetAnimation(0, 'walk', true, 'a')"),
            "invalid arguments to method: SpineHandler.SetAnimation");
  EXPECT_EQ(ErrorOf("handler:AddAnimation(0, 'walk', true, 'soon', 'a', 'b')"),
            "invalid arguments to method: SpineHandler.AddAnimation");
  EXPECT_NE(ErrorOf("handler:SetAnimation(0, 'fly', true, 'a', '')").find("Animation not found: fly"),
            std::string::npos);
  EXPECT_EQ(Events(), "") << "nothing reported for a refused animation";

  // A failing script report is logged; the animation goes on.
  Run("function onEvent() error('report failed') end");
  // Set again so that the callback is the redefined, failing function.
  GlobalEventHanlder::SetCallback(state.GetFunction("onEvent"));
  Run("handler:SetAnimation(0, 'walk', false, 'a', 'b')");
  Frames(4);
  // One error comes from the start report during the call, the other from the completion report in
  // the fourth frame.
  EXPECT_EQ(errors.size(), 2u);
  EXPECT_FLOAT_EQ(skeleton->state()->GetCurrent(0)->trackTime(), 0.5f);

  skeleton->Initialize(std::make_shared<engine::spine::SkeletonData>());
  // select('#') counts returned values, and a nil would count as one, so "0" means that nothing at
  // all is returned for a skeleton without animations.
  EXPECT_EQ(Eval("return select('#', handler:GetAnimationNames())"), "0");
  skeleton->Initialize(nullptr);
  EXPECT_NE(ErrorOf("handler:StopAnimation()").find("no skeleton shown on hero"), std::string::npos);
}

}  // namespace
}  // namespace tessera

#include <fstream>
#include <sstream>

#include "engine/scene/component_registry.h"
#include "presentation/presentation_components.h"

namespace tessera {
namespace {

// The sample game's slime, shown the way its README tells scripts to.
TEST_F(SpineHandlerLuaTest, TheSampleSlimeIsShownFromItsTextAndPlays) {
  // Lets the script below add a "SpineHandler" by name.
  RegisterPresentationComponents(engine.components());
  std::ifstream in(std::string(TESSERA_SOURCE_DIR) + "/samples/spine/Spine/slime.json");
  std::stringstream text;
  text << in.rdbuf();
  // Passing the text as a global avoids quoting JSON inside Lua source. Lua copies the bytes, so
  // the temporary strings may go after the call.
  lua_pushlstring(state.L(), text.str().data(), text.str().size());
  lua_setglobal(state.L(), "slimeJson");
  // InitializeFromJson returns nil on success and something else on failure. The broken text comes
  // after the good one, so the later calls also show that a refused load leaves the slime's
  // skeleton usable.
  Run(R"(
    local go = engine.SceneObject.New("slime")
    local skeleton = go:AddComponent("SkeletonAnimation")
    assert(skeleton:InitializeFromJson(slimeJson) == nil)
    assert(skeleton.valid)
    assert(skeleton:InitializeFromJson("{") ~= nil, "a broken file is refused")
    slime = go:AddComponent("SpineHandler")
    slime:SetEventID(3)
    names = table.concat(slime:GetAnimationNames(), ",")
    slime:SetAnimation(0, "jump", false, "", "jumped")
    slime:AddAnimation(0, "idle", true, 0, "idling", "")
  )");
  EXPECT_EQ(Eval("return names"), "idle,jump,hit");
  Frames(8);  // jump lasts 0.8 s: over within the seventh frame of 0.125 s
  // Event id 3 marks the slime. Jump's start and idle's loops have empty keys, so just these two
  // events appear, the completion before the next start.
  EXPECT_EQ(Events(), "7:3:2:jumped 7:3:1:idling");
}

}  // namespace
}  // namespace tessera
