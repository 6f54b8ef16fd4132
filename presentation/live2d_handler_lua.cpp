// Live2dHandler for scripts, and the Live2D runtime's own types that
// scripts drive directly (table `live2d`):
//   live2d.Live2DModel         GetCanvasWidth, GetCanvasHeight, GetParamFloat,
//                              SetParamFloat, AddToParamFloat, Update, Draw
//   live2d.Live2DMotion        SetLoop, IsLoop, duration
//   live2d.L2DPhysics          UpdateParam(model)
//   live2d.MotionQueueManager  New, StartMotion, StopAllMotions,
//                              UpdateParam(model, seconds), IsFinished
// GetAABBSize returns a table {x = minX, y = maxX, z = minY, w = maxY}.

#include <optional>
#include <string>

#include "engine/render/camera.h"
#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"
#include "presentation/live2d_handler.h"

namespace tessera {
namespace {

using engine::live2d::L2DPhysics;
using engine::live2d::Live2DModel;
using engine::live2d::Live2DMotion;
using engine::live2d::MotionQueueManager;

// Builds a new table on each call and returns the count of values left on the stack. Bounds of
// (10, 30, 5, 20) become x = 10, y = 30, z = 5, w = 20, so a script gets the width as y - x = 20
// and the height as w - z = 15.
lua::Pushed PushVector4(lua_State* L, engine::Vector4 v) {
  lua_createtable(L, 0, 4);
  const float values[] = {v.x, v.y, v.z, v.w};
  const char* names[] = {"x", "y", "z", "w"};
  for (int i = 0; i < 4; ++i) {
    lua_pushnumber(L, values[i]);
    // The number is on top and the table just below it, hence -2. The call pops the number, so the
    // table is back on top for the next pass and at the end.
    lua_setfield(L, -2, names[i]);
  }
  return {1};
}

void RegisterLive2DRuntime(lua::LuaState& state) {
  // No constructor is bound here, nor for motions and physics: scripts get these objects from the
  // handler's LoadModel, LoadMotion and LoadPhysics.
  state.Class<Live2DModel>("live2d.Live2DModel")
      .Method("GetCanvasWidth", &Live2DModel::GetCanvasWidth)
      .Method("GetCanvasHeight", &Live2DModel::GetCanvasHeight)
      .Method("GetParamFloat", [](Live2DModel& m, std::string id) { return m.GetParamFloat(id); })
      .Method("SetParamFloat", [](Live2DModel& m, std::string id, float value, std::optional<float> weight) {
        // A script may leave the weight out; it then counts as 1.
        m.SetParamFloat(id, value, weight.value_or(1));
      })
      .Method("AddToParamFloat", [](Live2DModel& m, std::string id, float value, std::optional<float> weight) {
        m.AddToParamFloat(id, value, weight.value_or(1));
      })
      .Method("Update", &Live2DModel::Update)
      .Method("Draw", &Live2DModel::Draw);
  state.Class<Live2DMotion>("live2d.Live2DMotion")
      .Method("SetLoop", &Live2DMotion::SetLoop)
      .Method("IsLoop", &Live2DMotion::IsLoop)
      .Property("duration", &Live2DMotion::duration);
  state.Class<L2DPhysics>("live2d.L2DPhysics").Method("UpdateParam", &L2DPhysics::UpdateParam);
  // Scripts create the queue themselves and have to call its UpdateParam, since the handler does
  // not advance motions. Parameters changed before a camera renders show in that render, because
  // the handler calls the model's Update just before Draw.
  state.Class<MotionQueueManager>("live2d.MotionQueueManager")
      .Constructor([] { return std::make_shared<MotionQueueManager>(); })
      .Method("StartMotion",
              [](MotionQueueManager& q, std::shared_ptr<Live2DMotion> motion) { q.StartMotion(std::move(motion)); })
      .Method("StopAllMotions", &MotionQueueManager::StopAllMotions)
      .Method("UpdateParam", &MotionQueueManager::UpdateParam)
      .Method("IsFinished", &MotionQueueManager::IsFinished);
}

}  // namespace

void RegisterLive2dHandler(lua::LuaState& state) {
  // The runtime's types are registered along with the handler because its loaders return them and
  // SetLive2dModel takes one.
  RegisterLive2DRuntime(state);
  // LoadModel only returns a model; SetLive2dModel shows it. Writing the live2DModel property
  // swaps the pointer alone: the earlier model's textures are not deleted and the matrices are not
  // recomputed, so SetLive2dModel is the call for changing characters. The loaders and GetAABBSize
  // take a std::string, which stays alive for the whole call while the handler reads it as a view.
  state.Class<Live2dHandler>("Live2dHandler")
      .Base<engine::Component>()
      .Method("SetLipsClip", [](Live2dHandler& h, engine::AudioClip* clip) { h.SetLipsClip(clip); })
      .Method("GetSampleValue", &Live2dHandler::GetSampleValue)
      .Method("LoadModel", [](Live2dHandler& h, std::string path) { return h.LoadModel(path); })
      .Method("LoadPhysics", [](Live2dHandler& h, std::string path) { return h.LoadPhysics(path); })
      .Method("LoadMotion", [](Live2dHandler& h, std::string path) { return h.LoadMotion(path); })
      .Method("SetLive2dModel",
              [](Live2dHandler& h, std::shared_ptr<Live2DModel> model) { h.SetLive2dModel(std::move(model)); })
      .Method("TouchToModelPoint", &Live2dHandler::TouchToModelPoint)
      .Method("GetAABBSize",
              [](Live2dHandler& h, std::string id, lua_State* L) { return PushVector4(L, h.GetAABBSize(id)); })
      .Property(
          "live2DModel", [](const Live2dHandler& h) { return h.live2DModel; },
          [](Live2dHandler& h, std::shared_ptr<Live2DModel> model) { h.live2DModel = std::move(model); })
      .Property("camera", &Live2dHandler::camera, &Live2dHandler::set_camera);
}

}  // namespace tessera
