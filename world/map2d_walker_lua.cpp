// Map2DWalker and WalkerEventHandler for scripts.

#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"
#include "world/map2d_walker.h"
#include "world/walker_event_handler.h"
#include "world/world_lua_values.h"

namespace tessera {

void RegisterMap2DWalker(lua::LuaState& state) {
  using MaterialPtr = std::shared_ptr<engine::Material>;
  state.Class<Map2DWalker>("Map2DWalker")
      .Base<engine::Component>()
      .Method("WalkTo", &Map2DWalker::WalkTo)
      .Method("StopWalk", [](Map2DWalker& w) { w.StopWalk(); })
      .Method("Follow", &Map2DWalker::Follow)
      .Method("GetPath", [](Map2DWalker& w, lua_State* L) { return world_lua::PushFlatXY(L, w.GetPath()); })
      .Method("SetWalkEndCallback",
              [](Map2DWalker& w, lua::Value f) { w.SetWalkEndCallback(world_lua::FunctionOrNone(f.L, f.index)); })
      .Method("SetWalkStartCallback",
              [](Map2DWalker& w, lua::Value f) { w.SetWalkStartCallback(world_lua::FunctionOrNone(f.L, f.index)); })
      .Method("GetWayPoint", [](const Map2DWalker& w) { return w.GetWayPoint(); })
      .Method("GetWayPointIndex", [](const Map2DWalker& w) { return w.GetWayPointIndex(); })
      .Method("SetTraversableTags", [](Map2DWalker& w, int tags) { w.SetTraversableTags(tags); })
      .Method("SetMapID", &Map2DWalker::SetMapID)
      .Method("AddAlphaMaterial", [](Map2DWalker& w, MaterialPtr m) { w.AddAlphaMaterial(m); })
      .Method("DelAlphaMaterial", [](Map2DWalker& w, MaterialPtr m) { w.DelAlphaMaterial(m.get()); })
      .Method("ClearAlphaMaterial", &Map2DWalker::ClearAlphaMaterial)
      .Method("AddRenderObjectHandler", &Map2DWalker::AddRenderObjectHandler)
      .Method("DelRenderObjectHandler", [](Map2DWalker& w, RenderObjectHandler* h) { w.DelRenderObjectHandler(h); })
      .Method("ClearRenderObjectHandler", &Map2DWalker::ClearRenderObjectHandler)
      .Method("SetTransparent", &Map2DWalker::SetTransparent)
      .Method("SetIgnoreUpdateTransparent", &Map2DWalker::SetIgnoreUpdateTransparent)
      .Property("moveTransform", [](const Map2DWalker& w) { return w.moveTransform(); },
                [](Map2DWalker& w, engine::Transform* t) { w.set_moveTransform(t); })
      .Property("rotateTransform", [](const Map2DWalker& w) { return w.rotateTransform(); },
                [](Map2DWalker& w, engine::Transform* t) { w.set_rotateTransform(t); })
      .Property("moveable", [](const Map2DWalker& w) { return w.moveable; }, [](Map2DWalker& w, bool b) { w.moveable = b; })
      .Property("moveSpeed", [](const Map2DWalker& w) { return w.moveSpeed; },
                [](Map2DWalker& w, float v) { w.moveSpeed = v; })
      .Property("rotateSpeed", [](const Map2DWalker& w) { return w.rotateSpeed; },
                [](Map2DWalker& w, float v) { w.rotateSpeed = v; });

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
