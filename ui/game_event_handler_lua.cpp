// GameEventHandler and BindGuideObject for scripts.

#include "lua/lua_binding.h"
#include "ui/bind_guide_object.h"
#include "ui/game_event_handler.h"
#include "ui/ui_lua.h"

namespace tessera {

// CreateInstance is not bound, so Instance reads as null until the host has made the object.
void RegisterGameEventHandler(lua::LuaState& state) {
  // The callbacks are bound through their setters only, so a script can replace a function but
  // cannot read back the one installed.
  state.Class<GameEventHandler>("GameEventHandler")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return GameEventHandler::Instance(); })
      .Method("SetClickCallback", &GameEventHandler::SetClickCallback)
      .Method("SetApplicationPauseCallback", &GameEventHandler::SetApplicationPauseCallback)
      .Method("SetApplicationFocusCallback", &GameEventHandler::SetApplicationFocusCallback);

  state.Class<BindGuideObject>("BindGuideObject")
      .Base<engine::Component>()
      .Field("guideId", &BindGuideObject::guideId)
      .Method("GetGuideId", &BindGuideObject::GetGuideId);
}

}  // namespace tessera
