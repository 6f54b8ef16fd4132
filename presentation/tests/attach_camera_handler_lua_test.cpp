/*
 * Drives AttachCameraHandler from a Lua script and then checks the result on the C++ side. The
 * fixture publishes the classes, builds a main camera with a handler, and hands both to the script
 * as globals. The script's asserts cover what Lua reads back, while the C++ checks show that its
 * writes reached the real objects.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "lua/tests/lua_test_fixture.h"
#include "presentation/attach_camera_handler.h"
#include "presentation/presentation_lua.h"
#include "presentation/tests/render_classes_lua.h"

namespace tessera {
namespace {

class AttachCameraHandlerLuaTest : public lua::testing::LuaTest {
 protected:
  AttachCameraHandlerLuaTest() {
    testing::PublishRenderClasses(state);
    RegisterPresentationBindings(state);
    auto* object = engine::SceneObject::Create("Main Camera");
    main = object->AddComponent<engine::Camera>();
    handler = object->AddComponent<AttachCameraHandler>();
    testing::SetGlobal(state, "handler", handler);
    testing::SetGlobal(state, "main", main);
  }
  // As a member, the engine is constructed before the constructor's body runs, so it exists when
  // the scene object is created there.
  engine::Engine engine;
  engine::Camera* main = nullptr;
  AttachCameraHandler* handler = nullptr;
};

TEST_F(AttachCameraHandlerLuaTest, ScriptsStackCamerasAndSetThemUp) {
  // The camera at depth -5 becomes the background camera. Lua lists count from 1, so
  // attachCameras[1] is element 0 in C++. The last line replaces the list of two with one, and the
  // size check below sees that.
  Run(R"(
    local ui = handler:NewAttachCamera(32, 5)
    local sky = handler:NewAttachCamera(64, -5)
    assert(handler.bgCamera == sky and handler.camera == main)
    assert(#handler.attachCameras == 2 and handler.attachCameras[1] == ui)
    handler:SetRect({x = 0.25, y = 0, width = 0.5, height = 1})
    handler:SetBackgroudColor(engine.Color.New(0, 0, 1, 1))
    local c = handler:GetBackgroundColor()
    assert(c.b == 1 and c.r == 0)
    handler.attachCameras = {ui}
  )");
  ASSERT_EQ(handler->attachCameras.size(), 1u);
  EXPECT_EQ(handler->attachCameras[0].get()->rect(), (engine::Rect{0.25f, 0, 0.5f, 1}));
  // The depth argument is left out, so the binding must refuse the call.
  EXPECT_EQ(ErrorOf("handler:NewAttachCamera(1)"), "invalid arguments to method: AttachCameraHandler.NewAttachCamera");
}

}  // namespace
}  // namespace tessera
