/*
 * Runs the movie player and the effect components from Lua scripts. The fixture gives the engine a
 * scratch data folder, because a file in that folder decides whether movies are skipped. Scripts
 * keep their results in globals or write them to C++ objects, and the tests read them back from
 * there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/bundle/tests/bundle_fixture.h"
#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "lua/tests/lua_test_fixture.h"
#include "presentation/anim_effect.h"
#include "presentation/presentation_lua.h"
#include "presentation/tests/render_classes_lua.h"

namespace tessera {
namespace {

class EffectsLuaTest : public lua::testing::LuaTest {
 protected:
  EffectsLuaTest() {
    testing::PublishRenderClasses(state);
    RegisterPresentationBindings(state);
  }
  ~EffectsLuaTest() override { std::filesystem::remove_all(data); }
  // The folder has to be declared before the engine, whose initialiser reads it; members are
  // constructed in order of declaration.
  std::filesystem::path data = engine::testing::ScratchFolder("effects_lua");
  engine::Engine engine{{.dataFolder = data.string()}};
};

TEST_F(EffectsLuaTest, TheScriptFormOfPlayCGPlaysEvenWhenSkippingAndCallsBackOnce) {
  // An empty file is enough, as its presence is the signal. The script form must still return a
  // player.
  std::ofstream(data / "skip_cg") << "";
  Run(R"(
    done = 0
    player = CGPlayer.PlayCG("cg/opening.mp4", function() done = done + 1 end)
    assert(player ~= nil and player.name == "CGPlayer")
    assert(CGPlayer.IsSkipCG() == false)
    CGPlayer.SetPlayMode(1)
  )");
  // Four steps take the player past its end, so a count of 1 shows that the callback ran and was
  // not repeated.
  for (int i = 0; i < 4; ++i) engine.Step(0.1f);
  EXPECT_EQ(Eval("return done"), "1");
  // A number in place of the callback must be refused by the binding.
  EXPECT_EQ(ErrorOf("CGPlayer.PlayCG('cg/opening.mp4', 5)"), "invalid arguments to method: CGPlayer.PlayCG");
}

TEST_F(EffectsLuaTest, EffectListsAndMotionsFromScripts) {
  auto* object = engine::SceneObject::Create("fx");
  auto* effect = object->AddComponent<AnimEffect>();
  testing::SetGlobal(state, "effect", effect);
  testing::SetGlobal(state, "fx", object);
  // Setting EffectLength creates the entries, so it has to come before infoArray is indexed. Lua's
  // entry 2 is element 1 in C++, and writing through the local `info` changes the entry itself,
  // not a copy.
  Run(R"(
    effect.EffectLength = 2
    effect.animName = "burst"
    local info = effect.infoArray[2]
    info.path = "Effect/Spark.prefab"
    info.gameObject = fx
    local extra = AnimEffectInfo.New()
    assert(extra.path == "" and extra.gameObject == nil)
  )");
  ASSERT_EQ(effect->infoArray.size(), 2u);
  EXPECT_EQ(effect->infoArray[1]->path, "Effect/Spark.prefab");
  EXPECT_EQ(effect->infoArray[1]->gameObject.get(), object);
  EXPECT_EQ(effect->animName, "burst");
}

}  // namespace
}  // namespace tessera
