/*
 * Carries values between scripts and the walkers, and adds one set of walker methods and
 * properties to a class binding. The callback setters read their argument through FunctionOrNone,
 * and GetPath returns its points through PushFlatXY. The walker class is a template parameter, so
 * a class lacking one of the members named here fails to compile.
 */
#pragma once
// Reading helpers shared by the world bindings.

#include "engine/scene/transform.h"
#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"

namespace tessera::world_lua {

// A script function, or none for nil (and anything else).
inline lua::ScriptFunction FunctionOrNone(lua_State* L, int index) {
  // A setter given nil therefore receives an empty ScriptFunction, and a value of another type
  // raises no error here.
  return lua_isfunction(L, index) ? lua::ScriptFunction::FromStack(L, index) : lua::ScriptFunction{};
}

// Pushes {x1, y1, x2, y2, ...} of `points`.
template <class Points>
lua::Pushed PushFlatXY(lua_State* L, const Points& points) {
  // Two array slots are reserved per point: (1, 2), (3, 4) becomes {1, 2, 3, 4}. Only x and y are
  // read.
  lua_createtable(L, static_cast<int>(points.size() * 2), 0);
  int key = 1;
  for (const auto& p : points) {
    lua_pushnumber(L, p.x);
    // The pushed number sits above the table, hence -2; the call pops it, leaving the table on top
    // for the next push.
    lua_rawseti(L, -2, key++);
    lua_pushnumber(L, p.y);
    lua_rawseti(L, -2, key++);
  }
  // One result, the table; no points give an empty table, not nil.
  return {1};
}

// The members the 2D and the 3D walker share with scripts.
template <class W>
lua::ClassBuilder<W>& AddWalkerMembers(lua::ClassBuilder<W>& walker) {
  return walker.Method("WalkTo", &W::WalkTo)
      .Method("StopWalk", [](W& w) { w.StopWalk(); })
      .Method("Follow", &W::Follow)
      .Method("GetPath", [](W& w, lua_State* L) { return PushFlatXY(L, w.GetPath()); })
      .Method("SetWalkEndCallback", [](W& w, lua::Value f) { w.SetWalkEndCallback(FunctionOrNone(f.L, f.index)); })
      .Method("SetWalkStartCallback", [](W& w, lua::Value f) { w.SetWalkStartCallback(FunctionOrNone(f.L, f.index)); })
      .Method("GetWayPoint", [](const W& w) { return w.GetWayPoint(); })
      .Method("GetWayPointIndex", [](const W& w) { return w.GetWayPointIndex(); })
      .Method("SetTraversableTags", [](W& w, int tags) { w.SetTraversableTags(tags); })
      .Method("SetMapID", &W::SetMapID)
      .Property("moveTransform", [](const W& w) { return w.moveTransform(); },
                [](W& w, engine::Transform* t) { w.set_moveTransform(t); })
      .Property("rotateTransform", [](const W& w) { return w.rotateTransform(); },
                [](W& w, engine::Transform* t) { w.set_rotateTransform(t); })
      .Property("moveable", [](const W& w) { return w.moveable; }, [](W& w, bool b) { w.moveable = b; })
      .Property("keepFacingCamera", [](const W& w) { return w.keepFacingCamera; },
                [](W& w, bool b) { w.keepFacingCamera = b; })
      .Property("moveSpeed", [](const W& w) { return w.moveSpeed; }, [](W& w, float v) { w.moveSpeed = v; })
      .Property("rotateSpeed", [](const W& w) { return w.rotateSpeed; }, [](W& w, float v) { w.rotateSpeed = v; });
}

// Accepts a builder created in the same expression. Finish the chain in that statement, since the
// temporary dies at its end.
template <class W>
lua::ClassBuilder<W>& AddWalkerMembers(lua::ClassBuilder<W>&& walker) {
  // The named parameter is an lvalue, so this picks the overload above and does not recurse.
  return AddWalkerMembers(walker);
}

}  // namespace tessera::world_lua
