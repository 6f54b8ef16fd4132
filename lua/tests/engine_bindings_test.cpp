// Scripts building and driving scenes through the engine bindings.

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/tests/lua_test_fixture.h"
#include "testing/log_capture.h"

namespace tessera::lua::testing {
namespace {

// Drives a live engine from scripts and checks the outcome in Lua and in the C++ objects behind
// it. The fixture registers component types with the engine, so they can be added by name, then
// publishes the standard bindings and finally Spinner's own class. A script call passes through a
// binding to the engine, and the objects it returns come back as handles that compare equal for
// the same object. The last test leaves the engine out to check how the bindings fail.
struct Spinner : engine::Component {
  float speed = 90;
};
// Registered with the engine but given no class of its own, so scripts see it through its
// published base.
struct Plain : engine::Component {};

class EngineBindingsTest : public LuaTest {
 protected:
  void SetUp() override {
    engine.components().Register<Spinner>("Spinner");
    engine.components().Register<Plain>("Plain");
    RegisterEngineBindings(state);
    state.Class<Spinner>("engine.Spinner").Base<engine::Component>().Field("speed", &Spinner::speed);
  }

  // The package folder is what scripts read back as streamingAssetsPath.
  engine::Engine engine{engine::EngineConfig{.dataFolder = "", .packageFolder = "/pkg"}};
};

TEST_F(EngineBindingsTest, ScriptsBuildAndQueryAScene) {
  Run(R"(
    local SceneObject, Vector3 = engine.SceneObject, engine.Vector3
    root = SceneObject.New("Root")
    child = SceneObject.New("Child")
    child.transform:SetParent(root.transform)
    child.transform.localPosition = Vector3.New(1, 2, 3)
    root.transform.position = Vector3(10, 0, 0)
    child.name = "Kid"
  )");
  // The child is parented before localPosition is set, so its world x is the root's 10 plus its
  // own 1.
  EXPECT_EQ(Eval("return child.transform.position.x"), "11");
  EXPECT_EQ(Eval("return tostring(child.transform.localPosition)"), "(1.00, 2.00, 3.00)");
  // With one child, index 1 is already past the end: child indexes start at 0, and a missing child
  // is nil rather than an error.
  EXPECT_EQ(Eval("return root.transform.childCount .. tostring(root.transform:GetChild(1))"), "1nil");
  // Every route to the child, by path, by parent or through its transform, must give the very same
  // handle, and the lookups use its new name.
  EXPECT_EQ(Eval("return rawequal(engine.SceneObject.Find('Root/Kid'), child) and rawequal(root:FindChild('Kid'), child)"
                 " and rawequal(root.transform:Find('Kid').sceneObject, child) and rawequal(child.transform.parent, root.transform)"),
            "true");
  Run("child.active = false child:DontDestroyOnLoad()");
  EXPECT_TRUE(engine::SceneObject::Find("Root")->keptAcrossScenes()) << "the root of the tree is kept";
  // Switching the child off changes its own flag and leaves its parent active.
  EXPECT_EQ(Eval("return tostring(child.activeSelf) .. tostring(root.activeInHierarchy)"), "falsetrue");
  EXPECT_EQ(ErrorOf("child.transform.localPosition = 5"), "invalid arguments to method: Transform.localPosition");
  EXPECT_EQ(ErrorOf("child:SetActive()"), "invalid arguments to method: SceneObject.SetActive");
}

TEST_F(EngineBindingsTest, ComponentsAddedByTypeNameGetTheirPublishedClass) {
  // Created before the script runs so that it catches the warning about the unknown component.
  tessera::testing::LogCapture log;
  Run(R"(
    obj = engine.SceneObject.New("Obj")
    spinner = obj:AddComponent("Spinner")
    plain = obj:AddComponent("Plain")
    unknown = obj:AddComponent("Nope")
    spinner.speed = 45
  )");
  // Plain can be read through base members such as typeName, but speed belongs to Spinner's class
  // and reads as nil. An unregistered name gives nil and a warning instead of a Lua error.
  EXPECT_EQ(Eval("return tostring(spinner):match('^Spinner') ~= nil and plain.typeName == 'Plain' and plain.speed == nil"
                 " and unknown == nil and rawequal(obj:GetComponent('Spinner'), spinner) and rawequal(spinner.sceneObject, obj)"),
            "true");
  EXPECT_EQ(engine::SceneObject::Find("Obj")->GetComponent<Spinner>()->speed, 45);
  EXPECT_EQ(log.Of(engine::LogKind::Warning),
            std::vector<std::string>{"AddComponent: no component is registered as \"Nope\" (on Obj)"});
}

TEST_F(EngineBindingsTest, DestroyedObjectsAreGoneForScripts) {
  Run("obj = engine.SceneObject.New('Doomed') tr = obj.transform obj:Destroy()");
  // Checked before any Step: the handle reads as gone as soon as Destroy is called, without
  // waiting for the next frame.
  lua_getglobal(state.L(), "obj");
  EXPECT_FALSE(state.objects().IsObjectExist(state.L(), -1));
  lua_pop(state.L(), 1);
  engine.Step(0.016f);
  EXPECT_EQ(ErrorOf("return obj.name"), "attempt to index name on a nil value");
  // The transform was fetched separately, yet it goes with its scene object.
  EXPECT_EQ(ErrorOf("return tr.position"), "attempt to index position on a nil value");
  EXPECT_EQ(Eval("return engine.SceneObject.Find('Doomed')"), "nil");
}

TEST_F(EngineBindingsTest, ScriptsReadAndWriteThePersistedPreferences) {
  engine.prefs().SetInt("PhoneStateKey", 2);
  Run("engine.PlayerPrefs.SetString('lan', 'en') engine.PlayerPrefs.SetFloat('volume', 0.5)");
  EXPECT_EQ(engine.prefs().GetString("lan"), "en");
  // The optional second argument is returned when the key is missing. A value set from C++ is
  // visible to scripts, as the integer 2 shows.
  EXPECT_EQ(Eval("local P = engine.PlayerPrefs return P.GetString('lan') .. ' ' .. P.GetInt('PhoneStateKey') .. ' ' .."
                 " P.GetFloat('volume') .. ' ' .. P.GetString('missing', 'none') .. ' ' .. P.GetInt('missing', 7)"),
            "en 2 0.5 none 7");
  Run("engine.PlayerPrefs.DeleteKey('lan')");
  EXPECT_EQ(Eval("return tostring(engine.PlayerPrefs.HasKey('lan')) .. ' ' .. tostring(engine.PlayerPrefs.HasKey('volume'))"),
            "false true");
  Run("engine.PlayerPrefs.DeleteAll()");
  EXPECT_FALSE(engine.prefs().HasKey("PhoneStateKey"));
}

TEST_F(EngineBindingsTest, TimeAndApplicationReadTheRunningEngine) {
  engine.Step(0.5f);
  EXPECT_EQ(Eval("return engine.Time.deltaTime .. ' ' .. engine.Time.frameCount"), "0.5 1");
  Run("engine.Time.timeScale = 2");
  EXPECT_EQ(engine.time().timeScale(), 2);
  engine.Step(0.5f);
  // The second step of 0.5 runs at scale 2, so deltaTime is 1 while the unscaled value stays 0.5.
  // Time adds up the scaled steps: 0.5 + 1 = 1.5.
  EXPECT_EQ(Eval("return engine.Time.deltaTime .. ' ' .. engine.Time.unscaledDeltaTime .. ' ' .. engine.Time.time"),
            "1 0.5 1.5");
  EXPECT_EQ(ErrorOf("engine.Time.frameCount = 3"), "attempt to set read-only member Time.frameCount");

  EXPECT_EQ(Eval("return engine.Application.streamingAssetsPath .. ' ' .. engine.Application.systemLanguage .. ' ' .."
                 " tostring(engine.Application.platform == engine.RuntimePlatform.LinuxPlayer)"),
            "/pkg ChineseSimplified true");
  EXPECT_FALSE(engine.application().quitRequested());
  // Quit records a request for the host to read, so the script call returns and the test goes on.
  Run("engine.Application.Quit()");
  EXPECT_TRUE(engine.application().quitRequested());
}

TEST_F(EngineBindingsTest, ValueTypesComputeAndCrossTheBoundary) {
  // (1, 2, 2) plus one is (2, 3, 3), doubled (4, 6, 6), less up (4, 5, 6). The length of (3, 0, 4)
  // is 5, and New without arguments equals zero.
  EXPECT_EQ(Eval("local V = engine.Vector3 local v = (V.New(1, 2, 2) + V.one) * 2 - V.up "
                 "return tostring(v) .. ' ' .. V.New(3, 0, 4):Magnitude() .. ' ' .. tostring(V.zero == V.New())"),
            "(4.00, 5.00, 6.00) 5 true");
  // Alpha defaults to 1 and is scaled along with the other channels, so it ends at 0.5.
  EXPECT_EQ(Eval("local c = engine.Color.New(1, 0.5, 0) return tostring(c * 0.5) .. tostring(engine.Color.white.a)"),
            "RGBA(0.500, 0.250, 0.000, 0.500)1");
  EXPECT_EQ(Eval("return tostring(engine.Vector2(3, 4):Normalized())"), "(0.60, 0.80)");
  // A plain table is accepted as a vector, and the fields it lacks are read as 0.
  EXPECT_EQ(Eval("local t = engine.SceneObject.New('S').transform t.localScale = {x = 2} "
                 "return tostring(t.localScale)"),
            "(2.00, 0.00, 0.00)");
}

// Uses no fixture, so no engine exists here. The bindings can still be registered; the error comes
// when a script reaches for a service.
TEST(EngineBindingsWithoutEngine, ServicesRaiseALuaError) {
  LuaState state;
  RegisterEngineBindings(state);
  try {
    state.DoString("return engine.Time.deltaTime");
    FAIL() << "no error";
  } catch (const LuaError& e) {
    EXPECT_STREQ(e.what(), "no engine is running");
  }
  EXPECT_THROW(state.DoString("engine.SceneObject.New('x')"), LuaError);
}

}  // namespace
}  // namespace tessera::lua::testing
