// Map3D and Map3DWalker for scripts.

#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"
#include "world/map3d.h"
#include "world/map3d_walker.h"
#include "world/world_lua_values.h"

namespace tessera {

// Binds both classes to the script state, mostly through lambdas that forward to the C++ method
// with fixed argument types.
void RegisterMap3D(lua::LuaState& state) {
  using engine::Vector3;
  state.Class<Map3D>("Map3D")
      .Base<engine::Component>()
      .Method("Release", &Map3D::Release)
      .Method("LoadAsync",
              [](Map3D& map, int mapid, int lightmapid, bool loadnav, lua::ScriptFunction callback) {
                // The callback arrives by value, so it is moved on to the load instead of being
                // copied.
                map.LoadAsync(mapid, lightmapid, loadnav, std::move(callback));
              })
      .Method("LoadData", &Map3D::LoadData)
      // 3D maps have no transfer points; the members keep the maps' interface alike.
      .Method("GetTransferList", [](const Map3D&, lua_State* L) {
        // Leaves a new empty table on the Lua stack and reports one pushed value, so a script can
        // loop over the result without testing for nil.
        lua_newtable(L);
        return lua::Pushed{1};
      })
      .Method("GetTransferEffectParent", [](const Map3D&) { return static_cast<engine::SceneObject*>(nullptr); })
      .Method("World2GridPos", [](const Map3D& map, Vector3 pos) { return map.World2GridPos(pos); })
      .Method("IsWalkable", [](const Map3D& map, int x, int y) { return map.IsWalkable(x, y); })
      .Method("IsLinePath", [](const Map3D& map, Vector3 a, Vector3 b) { return map.IsLinePath(a, b); })
      .Method("GetHeight", [](const Map3D& map, float x, float z) { return map.GetHeight(x, z); })
      .Field("xGrid", &Map3D::xGrid)
      .Field("yGrid", &Map3D::yGrid)
      .Field("graphSize", &Map3D::graphSize)
      .Property("mapid", [](const Map3D& map) { return map.mapid; })
      .Property("lightmapid", [](const Map3D& map) { return map.lightmapid; })
      .StaticProperty("CurrentMap", [] { return Map3D::CurrentMap(); });

  // The walker's declared base is Component, not MapWalkerBase, so AddWalkerMembers has to supply
  // the shared walker members. It returns the class binding, which lets climbSpeed be chained on
  // with both a getter and a setter.
  world_lua::AddWalkerMembers(state.Class<Map3DWalker>("Map3DWalker").Base<engine::Component>())
      .Property("climbSpeed", [](const Map3DWalker& w) { return w.climbSpeed; },
                [](Map3DWalker& w, float v) { w.climbSpeed = v; });
}

}  // namespace tessera
