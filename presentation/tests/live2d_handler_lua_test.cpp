/*
 * Runs Lua scripts against the bindings of Live2dHandler, the Live2D model and the motion queue,
 * using sample model and motion data. The fixture registers the bindings first, then puts a
 * handler, a model and a motion into script globals. Scripts assert inside Lua or leave results in
 * globals, which the C++ side reads back with Eval.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/runtimes/live2d/tests/live2d_fixture.h"
#include "engine/scene/scene_object.h"
#include "lua/tests/lua_test_fixture.h"
#include "presentation/live2d_handler.h"
#include "presentation/presentation_lua.h"
#include "presentation/tests/render_classes_lua.h"

namespace tessera {
namespace {

using engine::live2d::Live2DModel;
using engine::live2d::Live2DMotion;
using engine::live2d::testing::SampleBytes;

class Live2dHandlerLuaTest : public lua::testing::LuaTest {
 protected:
  Live2dHandlerLuaTest() {
    testing::PublishRenderClasses(state);
    RegisterPresentationBindings(state);
    handler = engine::SceneObject::Create("girl")->AddComponent<Live2dHandler>();
    testing::SetGlobal(state, "handler", handler);
    model = Live2DModel::Load(SampleBytes("girl.model.json")).value();
    lua::Push(state.L(), model);
    lua_setglobal(state.L(), "model");
    lua::Push(state.L(), Live2DMotion::Load(SampleBytes("nod.motion3.json")).value());
    lua_setglobal(state.L(), "nod");
  }

  // Declared before handler and model, so it is alive when the constructor body creates the scene
  // object.
  engine::Engine engine;
  Live2dHandler* handler = nullptr;
  std::shared_ptr<Live2DModel> model;
};

TEST_F(Live2dHandlerLuaTest, ScriptsShowAModelMeasureItAndDriveItsParameters) {
  // mouth and angle are left global because locals would end with this chunk and Eval could not
  // read them. The mouth box is measured again after model:Update(), when its w has gone from 540
  // to 570.
  Run(R"(
    handler:SetLive2dModel(model)
    assert(handler.live2DModel == model)
    local box = handler:GetAABBSize("D_MOUTH")
    assert(box.x == 450 and box.y == 550 and box.z == 520 and box.w == 540, "mouth bounds")
    assert(handler:GetSampleValue(0) == 0)
    local v = handler:TouchToModelPoint(1, 2)
    assert(v.x == 0 and v.y == 0, "no camera")

    local queue = live2d.MotionQueueManager.New()
    queue:StartMotion(nod)
    queue:UpdateParam(model, 0.5)
    assert(not queue:IsFinished())
    mouth = model:GetParamFloat("PARAM_MOUTH_OPEN_Y")
    model:SetParamFloat("PARAM_ANGLE_X", 10, 0.5)
    angle = model:GetParamFloat("PARAM_ANGLE_X")
    model:Update()
    box = handler:GetAABBSize("D_MOUTH")
    assert(box.w == 570, "open mouth")
  )");
  EXPECT_EQ(Eval("return mouth"), "1");
  EXPECT_EQ(Eval("return angle"), "12.5");  // halfway from the motion's 15 to 10
  EXPECT_EQ(Eval("return model:GetCanvasWidth()"), "1000");
  EXPECT_EQ(ErrorOf("handler:GetAABBSize()"), "invalid arguments to method: Live2dHandler.GetAABBSize");
  // The C++ exception's text has to arrive inside the Lua error, so only a part of the message is
  // matched.
  EXPECT_NE(ErrorOf("handler:LoadModel('Config/girl.txt')").find("no text asset at Config/girl.txt"),
            std::string::npos);
  // Release is explicit: the fixture's own shared_ptr still holds the model here, yet it must
  // report itself released.
  Run("handler:SetLive2dModel(nil)");
  EXPECT_TRUE(model->released());
  EXPECT_EQ(Eval("return handler.live2DModel"), "nil");
}

}  // namespace
}  // namespace tessera
