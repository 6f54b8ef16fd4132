// Who holds each script function the framework keeps.

#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/state_core.h"
#include "lua/tests/lua_test_fixture.h"

namespace tessera::lua::testing {
namespace {

// Runs scripts that hand functions to native code and compares the census kept by StateCore with
// the member each function came through. A function travels from the Lua call into a
// ScriptFunction, which is moved into the component's vector or into gAnyClick, and its census
// entry lasts as long as that storage keeps it. The cases therefore empty both places after each
// check, and TearDown empties the global, which outlives a single fixture.
struct Clicker : engine::Component {
  std::vector<ScriptFunction> onClick;
};

ScriptFunction gAnyClick;

int SetHook(lua_State* L) {
  gAnyClick = ScriptFunction::FromStack(L, 1);
  return 0;
}

class CallbackHolderTest : public LuaTest {
 protected:
  void SetUp() override {
    engine.components().Register<Clicker>("Clicker");
    RegisterEngineBindings(state);
    // The callbacks move the function into storage that outlives the call; a ScriptFunction
    // destroyed on return would drop its entry before the test could read it.
    state.Class<Clicker>("Clicker")
        .Base<engine::Component>()
        .Method("AddOnClick", [](Clicker& c, ScriptFunction fn) { c.onClick.push_back(std::move(fn)); })
        .Method("ClearOnClick", [](Clicker& c) { c.onClick.clear(); })
        .Property("onClick", [](Clicker&) { return 0; },
                  [](Clicker& c, ScriptFunction fn) { c.onClick.push_back(std::move(fn)); })
        .Static("OnAny", [](ScriptFunction fn) { gAnyClick = std::move(fn); });
    lua_register(state.L(), "SetHook", SetHook);
    Run("clicker = engine.SceneObject.New('OK'):AddComponent('Clicker')");
  }
  void TearDown() override {
    gAnyClick = {};
    LuaTest::TearDown();
  }

  // The holders noted so far, described, in the order they were referenced.
  std::vector<std::string> Holders() {
    // The census is copied out of an unordered_map, so sorting by reference number is what gives a
    // repeatable order.
    auto holders = state.core()->Holders();
    std::sort(holders.begin(), holders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> described;
    for (const auto& [ref, holder] : holders) described.push_back(holder.Describe());
    return described;
  }

  engine::Engine engine{engine::EngineConfig{.dataFolder = "", .packageFolder = "/pkg"}};
};

TEST_F(CallbackHolderTest, EachKeptFunctionNamesTheObjectAndTheMemberItCameThrough) {
  const struct {
    const char* script;
    const char* holder;
  } cases[] = {
      {"clicker:AddOnClick(function() end)", "Clicker 'OK' AddOnClick"},
      {"clicker.onClick = function() end", "Clicker 'OK' onClick"},
      {"Clicker.OnAny(function() end)", "Clicker OnAny"},
      {"SetHook(function() end)", "SetHook"},
  };
  for (const auto& c : cases) {
    Run(c.script);
    const auto holders = Holders();
    ASSERT_FALSE(holders.empty()) << c.script;
    EXPECT_EQ(holders.back(), c.holder) << c.script;
    // Dropping the function erases its entry at once, without waiting for CollectReleasedRefs, so
    // the census can be checked straight away.
    Run("clicker:ClearOnClick()");
    gAnyClick = {};
    EXPECT_TRUE(Holders().empty()) << "a dropped function leaves the census: " << c.script;
  }
  // No C function is running when this reference is taken, so there is no member to name. The
  // reference keeps the function alive after the pop.
  ASSERT_EQ(state.DoString("return function() end"), 1);
  ScriptFunction taken = ScriptFunction::FromStack(state.L(), -1);
  lua_pop(state.L(), 1);
  EXPECT_EQ(Holders(), std::vector<std::string>{"host"}) << "taken by native code outside any call";
}

TEST_F(CallbackHolderTest, AHolderKeptPastItsDestructionReadsAsGone) {
  Run("clicker:AddOnClick(function() end)");
  // Something native keeps the component past its scene object's end.
  std::shared_ptr<engine::Object> kept = engine::SceneObject::Find("OK")->GetComponent<Clicker>()->shared_from_this();
  auto gone = [&] { return state.core()->Holders().at(0).second.ownerGone(); };
  EXPECT_FALSE(gone());
  Run("engine.Object.Destroy(clicker.sceneObject)");
  engine.Step(1 / 60.0f);
  ASSERT_EQ(state.core()->Holders().size(), 1u) << "the kept component still holds its function";
  EXPECT_TRUE(gone());
  // The description still gives the scene object's name although that object is destroyed.
  EXPECT_EQ(state.core()->Holders().at(0).second.Describe(), "Clicker 'OK' AddOnClick");
}

}  // namespace
}  // namespace tessera::lua::testing
