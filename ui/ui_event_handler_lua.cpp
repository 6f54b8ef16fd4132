// UIEventHandler for scripts.

#include "lua/lua_binding.h"
#include "ui/ui_event_handler.h"
#include "ui/ui_lua.h"

namespace tessera {

// Scripts choose events by type number; the callback slots and eventID itself are not bound. Get
// may add a component to the object, so it is more than a lookup.
void RegisterUIEventHandler(lua::LuaState& state) {
  state.Class<UIEventHandler>("UIEventHandler")
      .Base<engine::Component>()
      .Method("SetEventID", &UIEventHandler::SetEventID)
      .Method("AddEventType", &UIEventHandler::AddEventType)
      .Method("DelEventType", &UIEventHandler::DelEventType)
      .Method("GetUnderHandler", &UIEventHandler::GetUnderHandler)
      .Method("Call", &UIEventHandler::Call)
      .Static("Get", [](engine::SceneObject* object) { return UIEventHandler::Get(object); });
}

}  // namespace tessera
