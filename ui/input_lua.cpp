// TouchGestureHandler and HotkeyHandler for scripts.

#include "engine/render/camera.h"
#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"
#include "ui/hotkey_handler.h"
#include "ui/touch_gesture_handler.h"
#include "ui/ui_lua.h"

namespace tessera {
namespace {

using engine::Camera;

// Gives the script two results, the object and the point, or no results at all on a miss.
lua::Pushed Select(lua_State* L, Camera& camera, float x, float y, int mask) {
  TouchGestureHandler::Hit hit;
  if (!TouchGestureHandler::Select(camera, x, y, mask, hit)) return {0};
  lua::Push(L, hit.object);
  lua::Marshal<engine::Vector3>::Push(L, hit.point);
  return {2};
}

// Gives the script one flat array with objects and points in turn: two hits fill slots 1 to 4,
// each object directly before its point. Without hits there is no table at all, so a script has to
// test for nil before indexing.
lua::Pushed SelectMultiple(lua_State* L, Camera& camera, float x, float y, int mask) {
  const auto hits = TouchGestureHandler::SelectMultiple(camera, x, y, mask);
  if (hits.empty()) return {0};
  lua_createtable(L, static_cast<int>(hits.size() * 2), 0);
  int i = 0;
  for (const auto& hit : hits) {
    lua::Push(L, hit.object);
    // The table lies just under the pushed value, hence -2; the call pops the value and leaves the
    // table on top for the next push.
    lua_rawseti(L, -2, ++i);
    lua::Marshal<engine::Vector3>::Push(L, hit.point);
    lua_rawseti(L, -2, ++i);
  }
  return {1};
}

}  // namespace

void RegisterInputBindings(lua::LuaState& state) {
  state.Class<TouchGestureHandler>("TouchGestureHandler")
      .Static("GetTouchCount", &TouchGestureHandler::GetTouchCount)
      .Static("SetCallback", &TouchGestureHandler::SetCallback)
      .Static("AddCamera", &TouchGestureHandler::AddCamera)
      .Static("DelCamera", &TouchGestureHandler::DelCamera)
      .Static("Select", &Select)
      .Static("SelectMultiple", &SelectMultiple);

  // CallUpdate is not bound: scripts queue keys and set callbacks, and the host's frame step
  // applies them.
  state.Class<HotkeyHandler>("HotkeyHandler")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return HotkeyHandler::Instance(); })
      .Method("SetKeyDownCallback", &HotkeyHandler::SetKeyDownCallback)
      .Method("SetKeyUpCallback", &HotkeyHandler::SetKeyUpCallback)
      .Method("AddHotKey", &HotkeyHandler::AddHotKey)
      .Method("DelHotKey", &HotkeyHandler::DelHotKey);
}

}  // namespace tessera
