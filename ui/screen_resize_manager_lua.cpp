// ScreenResizeManager for scripts. GetRect answers a table with the
// rectangle's fields (X, Y, Width, Height, Left, Bottom, Right, Top,
// ScreenWidth, ScreenHeight) or nil; New gives the one instance.

#include "engine/ui/ui_widget.h"
#include "lua/lua_binding.h"
#include "ui/screen_resize_manager.h"
#include "ui/ui_lua.h"

namespace tessera {
namespace {

using Manager = ScreenResizeManager;

// The instance is not a script-owned object: scripts get a handle that
// does not own it.
std::shared_ptr<Manager> Shared() { return std::shared_ptr<Manager>(std::shared_ptr<Manager>{}, &Manager::Instance()); }

lua::Pushed GetRect(Manager& m, lua_State* L) {
  const auto rect = m.GetRect();
  if (!rect) {
    lua_pushnil(L);
    return {1};
  }
  lua_createtable(L, 0, 10);
  const std::pair<const char*, float> fields[] = {
      {"X", rect->X}, {"Y", rect->Y}, {"Width", rect->Width}, {"Height", rect->Height},
      {"Left", rect->Left}, {"Bottom", rect->Bottom}, {"Right", rect->Right}, {"Top", rect->Top},
      {"ScreenWidth", rect->ScreenWidth}, {"ScreenHeight", rect->ScreenHeight}};
  for (const auto& [name, value] : fields) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
  }
  return {1};
}

}  // namespace

void RegisterScreenResizeManager(lua::LuaState& state) {
  state.Class<Manager>("ScreenResizeManager")
      .Constructor([] { return Shared(); })
      .StaticProperty("Instance", [] { return Shared(); })
      .Method("SetOnOrientationChangedCallback", &Manager::SetOnOrientationChangedCallback)
      .Method("GetRect", &GetRect)
      .Method("IsOrientationRight", &Manager::IsOrientationRight)
      .Method("IsNeedResize", &Manager::IsNeedResize)
      .Method("ResizePanel", &Manager::ResizePanel)
      .Method("ScreenFilling", &Manager::ScreenFilling)
      .Method("ForceScreenSize", &Manager::ForceScreenSize)
      .Static("GetScreenOrientation", &Manager::GetScreenOrientation)
      .Static("SetScreenOrientation", &Manager::SetScreenOrientation)
      .Static("GetPhoneState", &Manager::GetPhoneState)
      .Static("SetPhoneState", &Manager::SetPhoneState)
      .Property("luaOnOrientationChanged", [](Manager& m) -> const lua::ScriptRef& { return m.luaOnOrientationChanged; },
                [](Manager& m, lua::ScriptFunction fn) { m.luaOnOrientationChanged = std::move(fn); });
}

}  // namespace tessera
