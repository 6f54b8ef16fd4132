// Map2D and Map2DCamera for scripts.

#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"
#include "world/map2d.h"
#include "world/map2d_camera.h"
#include "world/world_lua_values.h"

namespace tessera {
namespace {

using engine::Vector3;

// Marshal's Get doubles as the type test here; the value it reads is dropped and read again by the
// caller.
bool IsVector3(lua_State* L, int index) {
  Vector3 v;
  return lua::Marshal<Vector3>::Get(L, index, v);
}

// Load(map, mapid, pos) or Load(map, mapid, navid, pos); any other call does nothing.
int Load(lua_State* L) {
  return lua::CatchExcept(L, [L] {
    Map2D* map = lua::ToObject<Map2D>(L, 1);
    // The count includes the map itself, so 3 means map, mapid and pos.
    const int count = lua_gettop(L);
    // lua_type is strict where lua_tonumber is not: the string "12" would convert to a number but
    // is turned away here. Fractions are cut off by the cast below, so 12.9 loads map 12.
    if (!map || lua_type(L, 2) != LUA_TNUMBER) return 0;
    const int mapid = static_cast<int>(lua_tonumber(L, 2));
    Vector3 pos;
    if (count == 3 && IsVector3(L, 3)) {
      lua::Marshal<Vector3>::Get(L, 3, pos);
      // Without a navid the map id serves for both, as in LoadAsync.
      map->Load(mapid, mapid, pos);
    } else if (count == 4 && lua_type(L, 3) == LUA_TNUMBER && IsVector3(L, 4)) {
      lua::Marshal<Vector3>::Get(L, 4, pos);
      map->Load(mapid, static_cast<int>(lua_tonumber(L, 3)), pos);
    }
    return 0;
  });
}

// {{left, right, bottom, top}, ...} of the transfer rectangles in file order.
lua::Pushed GetTransfer(Map2D& map, lua_State* L) {
  // A table is pushed in either case; without a configuration it is empty, so scripts can loop
  // over the result without a nil check.
  const std::vector<GridMapTransferData>* list = map.GetTransferList();
  lua_createtable(L, list ? static_cast<int>(list->size()) : 0, 0);
  if (!list) return {1};
  int key = 1;
  for (const GridMapTransferData& t : *list) {
    // `pos` is the rectangle's centre: pos (10, 5) with size (4, 2) gives {8, 12, 4, 6}.
    const float edges[] = {t.pos.x - t.size.x / 2, t.pos.x + t.size.x / 2, t.pos.y - t.size.y / 2, t.pos.y + t.size.y / 2};
    lua_createtable(L, 4, 0);
    for (int i = 0; i < 4; ++i) {
      lua_pushnumber(L, edges[i]);
      // The number is on top of the stack and its table just below, hence -2. lua_rawseti pops the
      // number, leaving the table on top for the next round.
      lua_rawseti(L, -2, i + 1);
    }
    // Stores the finished row in the outer table and pops it. Keys start at 1, so row k is list
    // element k - 1.
    lua_rawseti(L, -2, key++);
  }
  return {1};
}

}  // namespace

// Load is bound as a raw function because it tells its two call forms apart by argument count and
// type; the typed methods have one fixed signature each.
void RegisterMap2D(lua::LuaState& state) {
  state.Class<Map2D>("Map2D")
      .Base<engine::Component>()
      .Method("LoadAsync",
              [](Map2D& map, int mapid, Vector3 pos, lua::ScriptFunction callback) {
                map.LoadAsync(mapid, pos, std::move(callback));
              })
      .RawFunction("Load", &Load)
      .Method("GetTransfer", &GetTransfer)
      .Method("GetTransferEffectParent", [](const Map2D& map) { return map.GetTransferEffectParent(); })
      .Method("Release", &Map2D::Release)
      .Property("width", &Map2D::width)
      .Property("height", &Map2D::height)
      // Scripts read the grid's size under the tile counts' names.
      .Property("xTile", &Map2D::xGrid)
      .Property("yTile", &Map2D::yGrid);

  // Assigning `target` or `curMap` only stores the reference. Follow also turns following on and
  // jumps to the target, and SetCurMap also recomputes the range and half view, so a script that
  // assigns curMap directly must call UpdateCameraSize itself.
  state.Class<Map2DCamera>("Map2DCamera")
      .Base<engine::Component>()
      .Method("Follow", &Map2DCamera::Follow)
      .Method("SyncTargetPos", &Map2DCamera::SyncTargetPos)
      .Method("CallLateUpdate", &Map2DCamera::CallLateUpdate)
      .Method("SetCurMap", &Map2DCamera::SetCurMap)
      .Method("UpdateCameraSize", &Map2DCamera::UpdateCameraSize)
      .Method("Reset", &Map2DCamera::Reset)
      .Property("target", &Map2DCamera::target, &Map2DCamera::set_target)
      .Field("followTarget", &Map2DCamera::followTarget)
      .Field("isSmooth", &Map2DCamera::isSmooth)
      .Field("damping", &Map2DCamera::damping)
      .Field("xMin", &Map2DCamera::xMin)
      .Field("xMax", &Map2DCamera::xMax)
      .Field("yMin", &Map2DCamera::yMin)
      .Field("yMax", &Map2DCamera::yMax)
      .Property("curMap", &Map2DCamera::curMap, &Map2DCamera::set_curMap)
      .Field("lastCachePos", &Map2DCamera::lastCachePos)
      .Field("speedUpTime", &Map2DCamera::speedUpTime)
      .Property("cacheTrans", &Map2DCamera::cacheTrans)
      .StaticProperty("Instance", [] { return Map2DCamera::Instance(); });
}

}  // namespace tessera
