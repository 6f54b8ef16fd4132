// AttachCameraHandler for scripts. SetRect takes a table {x, y, width,
// height}; attachCameras reads as a list of cameras and is written from one.

#include <vector>

#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"
#include "presentation/attach_camera_handler.h"

namespace tessera {
namespace {

using engine::Camera;

// A missing field reads as 0, and so does a numeric string, because the type itself must be
// number. The pop leaves the stack as it was, so `index` stays good for the next field.
float Field(lua_State* L, int index, const char* name) {
  lua_getfield(L, index, name);
  const float value = lua_type(L, -1) == LUA_TNUMBER ? float(lua_tonumber(L, -1)) : 0.0f;
  lua_pop(L, 1);
  return value;
}

// The list is built anew on each read, so a script that changes it must assign it back for the
// handler to notice. References that yield null keep their place in it.
std::vector<Camera*> Cameras(const AttachCameraHandler& h) {
  std::vector<Camera*> cameras;
  for (const auto& ref : h.attachCameras) cameras.push_back(ref.get());
  return cameras;
}

// Replaces the whole list and drops nulls, so it may end up shorter than the one given. camera and
// bgCamera stay as they are.
void SetCameras(AttachCameraHandler& h, std::vector<Camera*> cameras) {
  h.attachCameras.clear();
  for (Camera* camera : cameras) {
    if (camera) h.attachCameras.emplace_back(camera);
  }
}

}  // namespace

// The strings are the names scripts use, so changing one changes the script interface even if the
// C++ method stays the same.
void RegisterAttachCameraHandler(lua::LuaState& state) {
  state.Class<AttachCameraHandler>("AttachCameraHandler")
      .Base<engine::Component>()
      .Method("NewAttachCamera", &AttachCameraHandler::NewAttachCamera)
      .Method("SetRect",
              [](AttachCameraHandler& h, lua::Table r) {
                // {x = 0.5, width = 0.5} becomes the rect (0.5, 0, 0.5, 0): omitted fields don't
                // keep the cameras' present values.
                h.SetRect({Field(r.L, r.index, "x"), Field(r.L, r.index, "y"), Field(r.L, r.index, "width"),
                           Field(r.L, r.index, "height")});
              })
      .Method("SetEnabled", &AttachCameraHandler::SetEnabled)
      .Method("SetFieldOfView", &AttachCameraHandler::SetFieldOfView)
      .Method("SetBackgroudColor", &AttachCameraHandler::SetBackgroudColor)
      .Method("GetBackgroundColor", &AttachCameraHandler::GetBackgroundColor)
      .Property(
          "camera", [](const AttachCameraHandler& h) { return h.camera.get(); },
          [](AttachCameraHandler& h, Camera* c) { h.camera = c; })
      .Property(
          "bgCamera", [](const AttachCameraHandler& h) { return h.bgCamera.get(); },
          [](AttachCameraHandler& h, Camera* c) { h.bgCamera = c; })
      .Property("attachCameras", &Cameras, &SetCameras);
}

}  // namespace tessera
