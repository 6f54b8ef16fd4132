/*
 * Calls the material helpers of the script table Utils from Lua and checks both the returned
 * tables and the renderers they changed. The fixture publishes the render classes and the
 * presentation bindings, tests hand C++ objects to scripts as globals, and Run, Eval and ErrorOf
 * execute the script side. Names ending in "(Instance)" show that a helper worked on a renderer's
 * own materials, not on the shared ones it was given.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "lua/tests/lua_test_fixture.h"
#include "presentation/presentation_lua.h"
#include "presentation/tests/render_classes_lua.h"
#include "testing/log_capture.h"

namespace tessera {
namespace {

using engine::Material;
using engine::MeshRenderer;
using engine::SceneObject;

class MaterialUtilsLuaTest : public lua::testing::LuaTest {
 protected:
  MaterialUtilsLuaTest() {
    testing::PublishRenderClasses(state);
    RegisterPresentationBindings(state);
  }
  // A renderer with materials of these names on a new object under `parent`.
  MeshRenderer* RendererWith(const char* object, std::initializer_list<const char*> names,
                             SceneObject* parent = nullptr) {
    // With a null parent the object is created without one. An empty name list gives a renderer
    // with no materials, to be filled by the test.
    auto* renderer = SceneObject::Create(object, parent)->AddComponent<MeshRenderer>();
    std::vector<std::shared_ptr<Material>> materials;
    for (const char* name : names) {
      materials.push_back(std::make_shared<Material>(std::make_shared<engine::Shader>("Test/Character")));
      materials.back()->set_name(name);
    }
    renderer->set_sharedMaterials(materials);
    return renderer;
  }

  engine::Engine engine;
  tessera::testing::LogCapture log;
};

TEST_F(MaterialUtilsLuaTest, AddingAndTrimmingARenderersMaterials) {
  MeshRenderer* body = RendererWith("body", {"skin", "cloth", "glow"});
  // The cast hands the script a Renderer pointer instead of a MeshRenderer one.
  testing::SetGlobal(state, "body", static_cast<engine::Renderer*>(body));
  auto extra = std::make_shared<Material>(std::make_shared<engine::Shader>("Test/Character"));
  extra->set_name("outline");
  testing::SetGlobal(state, "extra", extra.get());
  Run(R"(
    added = Utils.RenderAddMat(body, extra)
    removed = Utils.FUNCTAG_RenderResizeMatCnt(body, 2)
    none = Utils.RenderResizeMatCnt(body, 5)
  )");
  // Adding outline makes four materials, and trimming to 2 returns the removed tail in order:
  // glow, then outline. The added material keeps its plain name.
  EXPECT_EQ(Eval("return #removed .. ' ' .. removed[1].name .. ' ' .. removed[2].name"),
            "2 glow (Instance) outline");
  // Asking for 5 when only 2 remain removes nothing and returns nil.
  EXPECT_EQ(Eval("return none"), "nil");
  ASSERT_EQ(body->materials().size(), 2u);
  EXPECT_EQ(body->materials()[1]->name(), "cloth (Instance)");
  EXPECT_EQ(ErrorOf("Utils.RenderResizeMatCnt(body)"), "invalid arguments to method: Utils.RenderResizeMatCnt");
}

TEST_F(MaterialUtilsLuaTest, CollectingTheDistinctMaterialsUnderObjects) {
  MeshRenderer* body = RendererWith("hero", {"skin", "cloth"});
  SceneObject* hero = body->sceneObject();
  MeshRenderer* hat = RendererWith("hat", {"felt"}, hero);
  hat->sceneObject()->SetActive(false);  // inactive ones count too
  MeshRenderer* twin = RendererWith("twin", {}, hero);
  // The very same instance as the hero's first material, so it has to be listed once.
  twin->set_materials({body->materials()[0]});  // a repeat
  testing::SetGlobal(state, "hero", hero);
  testing::SetGlobal(state, "hat", hat->sceneObject());
  Run(R"(
    local function names(list)
      local out = {}
      for i, m in ipairs(list) do out[i] = m.name end
      return table.concat(out, ",")
    end
    all = names(Utils.GetMaterials({hero, 7, "x", hat}))
    one = names(Utils.GetMaterialsSceneObject(hat))
    empty = #Utils.GetMaterialsSceneObject(nil)
  )");
  // hat is reached both as a child of hero and as its own list entry, yet felt appears once. The
  // number and the string add nothing.
  EXPECT_EQ(Eval("return all"), "skin (Instance),cloth (Instance),felt (Instance)");
  EXPECT_EQ(Eval("return one"), "felt (Instance)");
  EXPECT_EQ(Eval("return empty"), "0");
  // One line for each of the four list elements, including the skipped ones;
  // GetMaterialsSceneObject logs nothing.
  EXPECT_EQ(log.Of(engine::LogKind::Log),
            (std::vector<std::string>{"gameobject type is :SceneObject", "gameobject type is :number",
                                      "gameobject type is :string", "gameobject type is :SceneObject"}));
  // The error names the function without the FUNCTAG_ prefix it was called by.
  EXPECT_EQ(ErrorOf("Utils.FUNCTAG_GetMaterials(hero)"), "invalid arguments to method: Utils.GetMaterials");
}

}  // namespace
}  // namespace tessera
