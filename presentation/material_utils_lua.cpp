// The material helpers in the scripts' Utils table (made when missing),
// under their names and the marked names the class-bound helper carries:
//   Utils.RenderAddMat(renderer, material) → the renderer's new material
//   Utils.RenderResizeMatCnt(renderer, count) → list of removed materials, or nil
//   Utils.GetMaterials({objects...}) → list of materials (each element's
//     kind logged as "gameobject type is :<kind>"; non-objects skipped)
//   Utils.GetMaterialsSceneObject(object) → list of materials
// plus FUNCTAG_RenderAddMat, FUNCTAG_RenderResizeMatCnt, FUNCTAG_GetMaterials.

#include <string>
#include <vector>

#include "logging/game_debug.h"
#include "lua/lua_binding.h"
#include "presentation/material_utils.h"

namespace tessera {
namespace {

using MaterialPtr = MaterialUtils::MaterialPtr;

[[noreturn]] void ArgError(lua_State* L, const char* name) {
  lua::Raise(L, std::string("invalid arguments to method: Utils.") + name);
}

// Leaves one new table on the stack. Lua lists count from 1, so materials[0] lands at index 1;
// lua_rawseti pops the value and finds the table just below it.
void PushList(lua_State* L, const std::vector<MaterialPtr>& materials) {
  lua_createtable(L, int(materials.size()), 0);
  for (size_t i = 0; i < materials.size(); ++i) {
    lua::Push(L, static_cast<engine::Object*>(materials[i].get()));
    lua_rawseti(L, -2, int(i + 1));
  }
}

// A value that does not convert to a material becomes null, so RenderAddMat answers nil rather
// than raising an error.
MaterialPtr MaterialAt(lua_State* L, int index) {
  MaterialPtr material;
  return lua::Marshal<MaterialPtr>::Get(L, index, material) ? material : nullptr;
}

int RenderAddMat(lua_State* L) {
  // This proves only that both values are userdata; their classes are settled by the conversions
  // below.
  if (lua_gettop(L) != 2 || !lua_isuserdata(L, 1) || !lua_isuserdata(L, 2)) ArgError(L, "RenderAddMat");
  return lua::CatchExcept(L, [L] {
    MaterialPtr added = MaterialUtils::RenderAddMat(lua::ToObject<engine::Renderer>(L, 1), MaterialAt(L, 2));
    if (added) {
      lua::Push(L, static_cast<engine::Object*>(added.get()));
    } else {
      lua_pushnil(L);
    }
    return 1;
  });
}

int RenderResizeMatCnt(lua_State* L) {
  // lua_isnumber also accepts numeric strings, and the cast below drops fractions: "2" and 2.9
  // both keep two materials.
  if (lua_gettop(L) != 2 || !lua_isuserdata(L, 1) || !lua_isnumber(L, 2)) ArgError(L, "RenderResizeMatCnt");
  return lua::CatchExcept(L, [L] {
    const auto removed =
        MaterialUtils::RenderResizeMatCnt(lua::ToObject<engine::Renderer>(L, 1), int(lua_tonumber(L, 2)));
    // nil tells the script that nothing was trimmed, which differs from an empty list.
    if (removed) {
      PushList(L, *removed);
    } else {
      lua_pushnil(L);
    }
    return 1;
  });
}

int GetMaterials(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_istable(L, 1)) ArgError(L, "GetMaterials");
  return lua::CatchExcept(L, [L] {
    std::vector<engine::SceneObject*> objects;
    // The length is taken once; in a table with holes it may be any border, so nil elements can
    // turn up in the loop or later ones be left out.
    const int count = int(lua_objlen(L, 1));
    for (int i = 1; i <= count; ++i) {
      lua_rawgeti(L, 1, i);
      engine::SceneObject* go = lua::ToObject<engine::SceneObject>(L, -1);
      // The narrower class is tried first, since a scene object would also pass as an Object.
      // Other values log their Lua type: 5 gives "number" and a hole gives "nil".
      const char* kind = go ? "SceneObject" : lua::ToObject<engine::Object>(L, -1) ? "Object" : luaL_typename(L, -1);
      GameDebug::Log(std::string("gameobject type is :") + kind);
      if (go) objects.push_back(go);
      // Pops the element so that the stack does not grow by one slot per entry.
      lua_pop(L, 1);
    }
    PushList(L, MaterialUtils::GetMaterials(objects));
    return 1;
  });
}

int GetMaterialsSceneObject(lua_State* L) {
  // nil is accepted here, so a script may pass an absent object without an argument error.
  if (lua_gettop(L) != 1 || !(lua_isuserdata(L, 1) || lua_isnil(L, 1))) ArgError(L, "GetMaterialsSceneObject");
  return lua::CatchExcept(L, [L] {
    PushList(L, MaterialUtils::GetMaterialsSceneObject(lua::ToObject<engine::SceneObject>(L, 1)));
    return 1;
  });
}

}  // namespace

void RegisterMaterialUtils(lua::LuaState& state) {
  lua_State* L = state.L();
  lua_getglobal(L, "Utils");
  // An existing table is extended, keeping its other entries; any other value under that name is
  // replaced.
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    // lua_setglobal pops one reference, so the table is duplicated to leave the other for the loop
    // below.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "Utils");
  }
  const luaL_Reg functions[] = {
      {"RenderAddMat", RenderAddMat},         {"FUNCTAG_RenderAddMat", RenderAddMat},
      {"RenderResizeMatCnt", RenderResizeMatCnt}, {"FUNCTAG_RenderResizeMatCnt", RenderResizeMatCnt},
      {"GetMaterials", GetMaterials},         {"FUNCTAG_GetMaterials", GetMaterials},
      {"GetMaterialsSceneObject", GetMaterialsSceneObject},
  };
  for (const luaL_Reg& f : functions) {
    lua_pushcfunction(L, f.func);
    // Pops the function and leaves the table on top, as the next round expects.
    lua_setfield(L, -2, f.name);
  }
  // Drops the table, leaving the stack at the height it had on entry.
  lua_pop(L, 1);
}

}  // namespace tessera
