// The tweening library driven from scripts: shortcuts, chained settings,
// callbacks, sequences, kills and settings, with frames stepped by hand.

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/render/material.h"
#include "lua/engine_bindings/tween_lua.h"
#include "engine/runtimes/tween/tween_manager.h"
#include "engine/scene/scene_object.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/tests/lua_test_fixture.h"

namespace tessera::engine::tween {
namespace {

// Adds an engine and one scene object to the Lua fixture, with the tween bindings registered, so
// scripts and C++ checks work on the same hero.
class TweenLuaTest : public lua::testing::LuaTest {
 protected:
  TweenLuaTest() {
    lua::RegisterEngineBindings(state);
    if (!state.classes().Find(typeid(Material))) state.Class<Material>("engine.Material").Base<Object>();
    RegisterTweenBindings(state);
    hero = SceneObject::Create("Hero");
    lua::Push(state.L(), hero);
    lua_setglobal(state.L(), "hero");
  }
  void Frames(int n) {
    // A quarter second is exact in binary floating point, so sums such as 0.75 carry no rounding
    // error into the checks.
    for (int i = 0; i < n; ++i) engine.Step(0.25f);
  }

  // Destroyed before the base fixture's Lua state, because members of a derived class go first.
  Engine engine;
  SceneObject* hero = nullptr;
};

TEST_F(TweenLuaTest, ShortcutsChainSettingsAndCallBackIntoScripts) {
  Run(R"(
    log = {}
    local t = engine.Tween.Move(hero.transform, engine.Vector3.New(4, 0, 0), 1)
    assert(t:SetEase("Linear"):SetDelay(0.25):SetRelative() == t, "chains return the tween")
    t:OnStart(function() log[#log + 1] = "start" end)
     :OnComplete(function() log[#log + 1] = "done" end)
    tween = t
  )");
  // Three steps make 0.75 s: 0.25 s of delay, then half of the 1 s linear move, so x is 2 of 4.
  Frames(3);
  EXPECT_FLOAT_EQ(hero->transform().position().x, 2);
  Frames(2);
  EXPECT_FLOAT_EQ(hero->transform().position().x, 4);
  EXPECT_EQ(Eval("return table.concat(log, ',')"), "start,done");
  EXPECT_EQ(Eval("return tostring(tween:IsActive())"), "false");

  EXPECT_NE(ErrorOf("engine.Tween.Move(hero.transform, engine.Vector3.New(1, 0, 0), 1):SetEase('Wobbly')")
                .find("unknown ease: Wobbly"),
            std::string::npos);
  EXPECT_EQ(ErrorOf("engine.Tween.Move(hero.transform, 1)"), "invalid arguments to method: Tween.Move");
}

TEST_F(TweenLuaTest, ValuesLoopsSequencesAndKills) {
  Run(R"(
    values = {}
    engine.Tween.Value(0, 1, 0.5, function(v) values[#values + 1] = v end)
      :SetEase("Linear"):SetLoops(2, engine.LoopType.Yoyo)
    order = {}
    local seq = engine.Sequence.New()
    seq:Append(engine.Tween.ScaleAll(hero.transform, 2, 0.5)):AppendInterval(0.25)
       :AppendCallback(function() order[#order + 1] = "cue" end)
       :OnComplete(function() order[#order + 1] = "end" end)
    assert(seq:Duration() == 0.75)
  )");
  // Four 0.25 s steps take the value up through 0.5 to 1, then back through 0.5 to 0. The 0.75 s
  // sequence ends on the third step, where the cue runs before the completion callback.
  Frames(4);
  EXPECT_EQ(Eval("return table.concat(values, ',')"), "0.5,1,0.5,0");
  EXPECT_EQ(Eval("return table.concat(order, ',')"), "cue,end");
  EXPECT_FLOAT_EQ(hero->transform().localScale().x, 2);

  // Endless loops keep the tween from finishing by itself, so Kill has to end it. The count is 1
  // because the earlier scale tween is already over.
  Run(R"(
    spin = engine.Tween.Rotate(hero.transform, engine.Vector3.New(0, 0, 90), 1):SetLoops(-1)
    assert(engine.Tween.IsTweening(hero.transform))
    killed = engine.Tween.Kill(hero.transform)
  )");
  EXPECT_EQ(Eval("return killed"), "1");
  EXPECT_EQ(Eval("return tostring(spin:IsActive())"), "false");
}

TEST_F(TweenLuaTest, SettingsReachTheManager) {
  Run(R"(
    engine.TweenSettings.Init(false, true, 1)
    engine.TweenSettings.defaultEase = "InOutSine"
  )");
  // The script's third argument, 1, arrives as ErrorsOnly and the ease name as its enum value;
  // reading back through Lua gives the name again.
  EXPECT_EQ(TweenManager::Instance().settings.logLevel, TweenLogLevel::ErrorsOnly);
  EXPECT_EQ(TweenManager::Instance().settings.defaultEase, Ease::InOutSine);
  EXPECT_EQ(Eval("return engine.TweenSettings.defaultEase"), "InOutSine");
  EXPECT_EQ(Eval("return tostring(engine.TweenSettings.safeMode)"), "true");
}

}  // namespace
}  // namespace tessera::engine::tween
