/*
 * Calls RenderObjectHandler from Lua and checks the effect in C++ on the same materials and
 * renderers. The fixture publishes handler ids and renderers as Lua globals; scripts then reach a
 * handler by id through BatchCall or directly as an object. State builds up within a test:
 * materials, standing values and destroyed handlers from one script carry over to the next, so the
 * order of the calls matters.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "lua/tests/lua_test_fixture.h"
#include "presentation/presentation_lua.h"
#include "presentation/render_object_handler.h"
#include "presentation/tests/render_classes_lua.h"
#include "testing/log_capture.h"

namespace tessera {
namespace {

using engine::Material;
using engine::MeshRenderer;
using engine::SceneObject;
using MaterialPtr = std::shared_ptr<Material>;

MaterialPtr NewMaterial(const std::string& name) {
  auto material = std::make_shared<Material>(std::make_shared<engine::Shader>("Test/Character"));
  material->set_name(name);
  return material;
}

class RenderObjectHandlerLuaTest : public lua::testing::LuaTest {
 protected:
  RenderObjectHandlerLuaTest() {
    testing::PublishRenderClasses(state);
    RegisterPresentationBindings(state);
  }
  // A handler on a new object, its id in the global `name`.
  RenderObjectHandler* Handler(const std::string& name) {
    auto* handler = SceneObject::Create(name)->AddComponent<RenderObjectHandler>();
    // The name is pasted into Lua source, so it must be a valid identifier. The global holds a
    // plain number, which stays the same after the handler is destroyed.
    Run(name + " = " + std::to_string(handler->InstanceId()));
    return handler;
  }
  MeshRenderer* Renderer(const char* global, int materials) {
    auto* renderer = SceneObject::Create(global)->AddComponent<MeshRenderer>();
    std::vector<MaterialPtr> list;
    for (int i = 0; i < materials; ++i) list.push_back(NewMaterial("m" + std::to_string(i)));
    renderer->set_materials(list);
    // SetGlobal takes its type from the pointer, so the cast hands the object over as Renderer, a
    // class PublishRenderClasses makes sure is published.
    testing::SetGlobal(state, global, static_cast<engine::Renderer*>(renderer));
    return renderer;
  }

  engine::Engine engine;
  tessera::testing::LogCapture log;
};

TEST_F(RenderObjectHandlerLuaTest, BatchCallDispatchesRecordsToTheirHandlers) {
  RenderObjectHandler* first = Handler("id1");
  RenderObjectHandler* second = Handler("id2");
  const MaterialPtr tint = NewMaterial("tint");
  first->SetMats({tint});
  MeshRenderer* body = Renderer("body", 4);
  second->AddRenderObj(body);

  // The first argument counts the records; each is a handler id, an operation number and that
  // operation's own arguments. Here 8 takes a colour, and 16 takes a renderer and a count, cutting
  // body from 4 materials to 2.
  Run(R"(RenderObjectHandler.BatchCall(2, id1, 8, engine.Color.New(1, 1, 1, 0.5), id2, 16, body, 2))");
  EXPECT_EQ(tint->GetColor("_ColorAlpha"), (engine::Color{1, 1, 1, 0.5f}));
  EXPECT_EQ(body->materials().size(), 2u);
  EXPECT_EQ(second->matList().size(), 2u);

  // An unknown operation consumes nothing: the next record starts right after it.
  Run(R"(RenderObjectHandler.BatchCall(3, id1, 99, id1, 9, 0.5, id2, 7, 2))");
  EXPECT_EQ(log.Errors(), std::vector<std::string>{"unprocess batch call:99"});
  EXPECT_FLOAT_EQ(tint->GetFloat("_Outline"), 0.5f);
  EXPECT_FLOAT_EQ(second->shadowHeight(), 2.0f);

  // A destroyed handler's records are skipped with their arguments.
  SceneObject::Destroy(second->sceneObject());
  // The dead handler's operation must still take its two arguments, "m" and 1, or the record for
  // id1 would be read from the wrong place.
  Run(R"(RenderObjectHandler.BatchCall(2, id2, 12, "m", 1, id1, 2, "_Glow", 3))");
  EXPECT_FLOAT_EQ(tint->GetFloat("_Glow"), 3.0f);

  // Vectors, integers, a table of materials (other entries skipped), fades.
  const MaterialPtr other = NewMaterial("other_layer");
  testing::SetGlobal(state, "otherMat", other.get());
  Run(R"(
    RenderObjectHandler.BatchCall(4, id1, 4, "_Wind", {x = 1, y = 2, z = 3, w = 4}, id1, 3, "_Mode", 2.9,
                                  id1, 6, {otherMat, "not a material", 5}, id1, 12, "layer", 0)
  )");
  // Records run in order: operations 4 and 3 still reach tint before 6 replaces the list with
  // other alone.
  EXPECT_EQ(tint->GetVector("_Wind"), (engine::Vector4{1, 2, 3, 4}));
  // The number 2.9 is cut to 2, not rounded.
  EXPECT_EQ(tint->GetInt("_Mode"), 2);
  EXPECT_EQ(first->matList(), std::vector<MaterialPtr>{other});
  EXPECT_FLOAT_EQ(other->GetFloat("_Alpha"), 1.0f);
  EXPECT_FLOAT_EQ(other->GetFloat("_Outline"), 0.5f);  // standing value
}

TEST_F(RenderObjectHandlerLuaTest, MethodsAndProperties) {
  RenderObjectHandler* handler = Handler("id");
  Renderer("body", 3);
  testing::SetGlobal(state, "handler", handler);
  // The outline is set before any material is there, so its later check covers materials that join
  // afterwards. Resizing drops m2 and leaves m1 at index 1 for the fade.
  Run(R"(
    assert(RenderObjectHandler.GetBatchObject(id) == handler)
    assert(RenderObjectHandler.GetBatchObject(id + 12345) == nil)
    handler.outline = 0.1
    handler.isIndependentUpdate = true
    assert(handler.isIndependentUpdate == true)
    handler:AddRenderObj(body)
    handler:SetMatsColor("_Tint", engine.Color.New(0, 1, 0, 1))
    handler:SetMatsVector("_Dir", {x = 0, y = 1, z = 0, w = 0})
    handler:RenderResizeMatCnt(body, 2)
    handler:FadeHide("m1", 2)
  )");
  ASSERT_EQ(handler->matList().size(), 2u);
  EXPECT_FLOAT_EQ(handler->matList()[1]->GetFloat("_Outline"), 0.1f);
  EXPECT_EQ(handler->matList()[0]->GetColor("_Tint"), (engine::Color{0, 1, 0, 1}));
  // No frame has been stepped, so the fade is still under way.
  EXPECT_TRUE(handler->IsFading(*handler->matList()[1]));
  EXPECT_EQ(ErrorOf("handler:FadeShow('m1')"), "invalid arguments to method: RenderObjectHandler.FadeShow");
  SceneObject::Destroy(handler->sceneObject());
  EXPECT_EQ(ErrorOf("handler:DoMatsActionList()"), "attempt to index DoMatsActionList on a nil value");
}

}  // namespace
}  // namespace tessera
