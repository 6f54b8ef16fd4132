// Map2DWalker and WalkerEventHandler for scripts.

#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"
#include "world/map2d_walker.h"
#include "world/walker_event_handler.h"
#include "world/world_lua_values.h"

namespace tessera {

// Exposes the 2D walker and the walker event handler to scripts. The walker's own material,
// handler and opacity methods are chained onto the binding returned by AddWalkerMembers, and both
// classes are declared as engine components.
void RegisterMap2DWalker(lua::LuaState& state) {
  using MaterialPtr = std::shared_ptr<engine::Material>;
  // The lambdas adapt argument types: scripts pass a shared material pointer, while
  // DelAlphaMaterial compares raw pointers. A null material therefore reaches it as a null
  // pointer, which drops expired entries.
  world_lua::AddWalkerMembers(state.Class<Map2DWalker>("Map2DWalker").Base<engine::Component>())
      .Method("AddAlphaMaterial", [](Map2DWalker& w, MaterialPtr m) { w.AddAlphaMaterial(m); })
      .Method("DelAlphaMaterial", [](Map2DWalker& w, MaterialPtr m) { w.DelAlphaMaterial(m.get()); })
      .Method("ClearAlphaMaterial", &Map2DWalker::ClearAlphaMaterial)
      .Method("AddRenderObjectHandler", &Map2DWalker::AddRenderObjectHandler)
      .Method("DelRenderObjectHandler", [](Map2DWalker& w, RenderObjectHandler* h) { w.DelRenderObjectHandler(h); })
      .Method("ClearRenderObjectHandler", &Map2DWalker::ClearRenderObjectHandler)
      .Method("SetTransparent", &Map2DWalker::SetTransparent)
      .Method("SetIgnoreUpdateTransparent", &Map2DWalker::SetIgnoreUpdateTransparent);

  // The fields bind straight to the members, whereas gameCamera goes through its getter and
  // setter.
  state.Class<WalkerEventHandler>("WalkerEventHandler")
      .Base<engine::Component>()
      .Method("StartCheckVisible", &WalkerEventHandler::StartCheckVisible)
      .Field("isVisible", &WalkerEventHandler::isVisible)
      .Field("minX", &WalkerEventHandler::minX)
      .Field("maxX", &WalkerEventHandler::maxX)
      .Field("minY", &WalkerEventHandler::minY)
      .Field("maxY", &WalkerEventHandler::maxY)
      .Property("gameCamera", &WalkerEventHandler::gameCamera, &WalkerEventHandler::set_gameCamera)
      .Field("eventid", &WalkerEventHandler::eventid);
}

}  // namespace tessera
