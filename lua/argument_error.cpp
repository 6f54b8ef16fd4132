/*
 * Composes the note for a failed argument check from the call's position, the expected types and
 * the types on the stack, then stores it with the message in the state's core before raising the
 * error.
 */
#include "lua/argument_error.h"

#include "lua/catch_except.h"
#include "lua/object_table.h"
#include "lua/state_core.h"

namespace tessera::lua {

namespace detail {

std::string ClassNameOf(lua_State* L, const std::type_info& type) {
  const ClassInfo* cls = LuaState::From(L).classes().Find(type);
  return cls != nullptr ? cls->name : "object";
}

}  // namespace detail

namespace {

// What the script passed: each value's type, a handle by its class.
std::string GivenArguments(lua_State* L, int first) {
  LuaState& state = LuaState::From(L);
  std::string given;
  for (int index = first; index <= lua_gettop(L); ++index) {
    if (!given.empty()) given += ", ";
    const ClassInfo* cls = lua_type(L, index) == LUA_TUSERDATA ? state.objects().ClassOf(L, index, nullptr) : nullptr;
    given += cls != nullptr ? cls->name : luaL_typename(L, index);
  }
  return given;
}

}  // namespace

void RaiseArgumentError(lua_State* L, const std::string& message, const std::string& expected, int first) {
  // The position string has to be popped before GivenArguments runs, which reads up to the stack
  // top and would list it as one more "string" argument.
  luaL_where(L, 1);
  std::string note = lua_tostring(L, -1);
  lua_pop(L, 1);
  note += "expected (" + expected + "), given (" + GivenArguments(L, first) + ")";
  auto& core = *LuaState::From(L).core();
  core.argumentErrorMessage = message;
  core.argumentErrorNote = std::move(note);
  Raise(L, message);
}

}  // namespace tessera::lua
