/*
 * Runs editor code against copies of a stopped frame's names and writes the assigned ones back.
 * CollectNames fills two tables, one with each name's slot and one with its value; ReadName and
 * WriteName serve the code's accesses from them and pass other names to the globals.
 * EvaluateInFrame then sends each written value through Assign. A positive slot is a local's index
 * and a negative one an upvalue's, so -3 means upvalue 3. SetFrameLocal and SetFrameUpvalue find
 * the slot by name and use the same Assign.
 */
#include "debugger/frame_scope.h"

#include <tuple>

#include "lua/lua_api.h"

namespace tessera::debugger {
namespace {

// Upvalues of both: the frame's names (name -> local index, or minus the
// upvalue index), their values, and the names written.
int ReadName(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  // Tests the slot, not the value: a local that holds nil must still hide a global of the same
  // name.
  const bool framed = !lua_isnil(L, -1);
  lua_pop(L, 1);
  lua_pushvalue(L, 2);
  lua_gettable(L, framed ? lua_upvalueindex(2) : LUA_GLOBALSINDEX);
  return 1;
}

int WriteName(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  const bool framed = !lua_isnil(L, -1);
  lua_pop(L, 1);
  lua_settop(L, 3);
  if (!framed) {
    lua_settable(L, LUA_GLOBALSINDEX);
    return 0;
  }
  lua_pushvalue(L, 2);
  lua_pushboolean(L, 1);
  // Only names marked here are copied back, so a variable that a called function changed meanwhile
  // is not overwritten with its old copy.
  lua_rawset(L, lua_upvalueindex(3));
  lua_rawset(L, lua_upvalueindex(2));
  return 0;
}

// Pushes the frame's function onto `runner`; false (nothing pushed) when none.
bool PushFunction(lua_State* runner, FrameRef frame) {
  lua_Debug ar;
  if (frame.thread == nullptr || frame.level < 0 || !lua_getstack(frame.thread, frame.level, &ar)) return false;
  lua_getinfo(frame.thread, "f", &ar);
  // lua_getinfo left the function on the frame's own thread; moving it does nothing when both
  // threads are the same.
  lua_xmove(frame.thread, runner, 1);
  return true;
}

// Fills the tables at `slots` and `values` with the frame's visible names.
void CollectNames(lua_State* runner, FrameRef frame, int slots, int values) {
  // Upvalues go first so that locals overwrite them. Locals follow in index order, so of two named
  // x at 1 and 2 the inner one, 2, remains.
  if (PushFunction(runner, frame)) {
    const int fn = lua_gettop(runner);
    for (int i = 1;; ++i) {
      const char* name = lua_getupvalue(runner, fn, i);
      if (name == nullptr) break;
      // Lua names the upvalues of C functions with an empty string; those cannot be addressed by
      // name.
      if (*name) {
        lua_setfield(runner, values, name);
        lua_pushinteger(runner, -i);
        lua_setfield(runner, slots, name);
      } else {
        lua_pop(runner, 1);
      }
    }
    lua_pop(runner, 1);
  }
  lua_Debug ar;
  if (frame.thread == nullptr || frame.level < 0 || !lua_getstack(frame.thread, frame.level, &ar)) return;
  for (int i = 1;; ++i) {
    const char* name = lua_getlocal(frame.thread, &ar, i);
    if (name == nullptr) break;
    lua_xmove(frame.thread, runner, 1);
    // Names starting with a parenthesis are Lua's internal slots, such as loop state and
    // temporaries.
    if (*name != '(') {
      lua_setfield(runner, values, name);
      lua_pushinteger(runner, i);
      lua_setfield(runner, slots, name);
    } else {
      lua_pop(runner, 1);
    }
  }
}

// Assigns the value on top of `runner` (popped) to the local or upvalue at `slot`.
void Assign(lua_State* runner, FrameRef frame, int slot) {
  // Slot 0 must not reach this point: SetNamed rejects it, and EvaluateInFrame passes only names
  // that have a slot.
  if (slot > 0) {
    lua_Debug ar;
    if (!lua_getstack(frame.thread, frame.level, &ar)) {
      lua_pop(runner, 1);
      return;
    }
    lua_xmove(runner, frame.thread, 1);
    if (lua_setlocal(frame.thread, &ar, slot) == nullptr) lua_pop(frame.thread, 1);
    return;
  }
  if (!PushFunction(runner, frame)) {
    lua_pop(runner, 1);
    return;
  }
  // Puts the function below the value, the order lua_setupvalue needs; it pops the value and
  // leaves the function for the last pop.
  lua_insert(runner, -2);
  if (lua_setupvalue(runner, -2, -slot) == nullptr) lua_pop(runner, 1);
  lua_pop(runner, 1);
}

// The slot of `name` among the frame's visible names of that kind; 0: none.
int SlotOf(lua_State* runner, FrameRef frame, const std::string& name, bool local) {
  const int top = lua_gettop(runner);
  lua_newtable(runner);
  lua_newtable(runner);
  CollectNames(runner, frame, top + 1, top + 2);
  int slot = 0;
  if (local) {
    lua_getfield(runner, top + 1, name.c_str());
    slot = static_cast<int>(lua_tointeger(runner, -1));
    if (slot < 0) slot = 0;
  } else if (PushFunction(runner, frame)) {
    // Asks the function itself, because in the collected table a local of the same name would have
    // replaced the upvalue's slot.
    for (int i = 1; const char* upvalue = lua_getupvalue(runner, -1, i); ++i) {
      lua_pop(runner, 1);
      if (name == upvalue) slot = -i;
    }
  }
  lua_settop(runner, top);
  return slot;
}

bool SetNamed(lua_State* runner, FrameRef frame, const std::string& name, bool local) {
  const int slot = SlotOf(runner, frame, name, local);
  if (slot == 0) {
    // The value is consumed on failure too, so callers find the same stack height either way.
    lua_pop(runner, 1);
    return false;
  }
  Assign(runner, frame, slot);
  return true;
}

}  // namespace

bool EvaluateInFrame(lua_State* runner, FrameRef frame, const std::string& code) {
  const int top = lua_gettop(runner);
  const int slots = top + 1, values = top + 2, written = top + 3;
  lua_newtable(runner);
  lua_newtable(runner);
  lua_newtable(runner);
  CollectNames(runner, frame, slots, values);

  // `hp + 1` compiles with the return in front. `hp = 100` does not, so it is loaded again as a
  // statement, and a syntax error reported is the one from that second try.
  const std::string asExpression = "return " + code;
  if (luaL_loadbuffer(runner, asExpression.data(), asExpression.size(), "=(evaluate)") != 0) {
    lua_pop(runner, 1);
    if (luaL_loadbuffer(runner, code.data(), code.size(), "=(evaluate)") != 0) {
      lua_replace(runner, top + 1);
      lua_settop(runner, top + 1);
      return false;
    }
  }
  lua_newtable(runner);  // the environment: empty, so every name goes through the metatable
  lua_newtable(runner);
  using Metamethod = std::tuple<const char*, lua_CFunction, int>;
  for (auto [field, function, count] : {Metamethod{"__index", ReadName, 2}, Metamethod{"__newindex", WriteName, 3}}) {
    // The three tables lie next to each other, so this order gives the upvalue numbers that
    // ReadName and WriteName use; reading needs no written table.
    for (int i = 0; i < count; ++i) lua_pushvalue(runner, slots + i);
    lua_pushcclosure(runner, function, count);
    lua_setfield(runner, -2, field);
  }
  lua_setmetatable(runner, -2);
  lua_setfenv(runner, -2);
  // One result is requested, so a statement leaves nil; on failure the error message takes the
  // same place.
  const bool ok = lua_pcall(runner, 0, 1, 0) == 0;

  // What the code assigned reaches the frame, also when it failed later on.
  lua_pushnil(runner);
  while (lua_next(runner, written) != 0) {
    // Leaves only the key, which the next lua_next call needs. Assign pops the value pushed below,
    // so the key is on top again.
    lua_pop(runner, 1);
    lua_pushvalue(runner, -1);
    lua_rawget(runner, slots);
    const int slot = static_cast<int>(lua_tointeger(runner, -1));
    lua_pop(runner, 1);
    lua_pushvalue(runner, -1);
    lua_rawget(runner, values);
    Assign(runner, frame, slot);
  }
  // Moves the result or error over the first table, so that the cut leaves exactly one new value.
  lua_replace(runner, top + 1);
  lua_settop(runner, top + 1);
  return ok;
}

bool SetFrameLocal(lua_State* runner, FrameRef frame, const std::string& name) {
  return SetNamed(runner, frame, name, true);
}

bool SetFrameUpvalue(lua_State* runner, FrameRef frame, const std::string& name) {
  return SetNamed(runner, frame, name, false);
}

}  // namespace tessera::debugger
