/*
 * Builds and raises the error text for both codecs. RaiseCodecError formats the detail first, then
 * PushPath follows the PathStep chain from the innermost step to the root and writes it outermost
 * first. The pieces are joined on the Lua stack and raised with lua_error, so control does not
 * return to the codec.
 */
#include "lua/modules/pb/codec_lua.h"

#include <cstdarg>
#include <cstdlib>
#include <iterator>

namespace tessera::lua::pb {

void PushPath(lua_State* L, const PathStep* innermost) {
  const PathStep* steps[MAX_NESTING + 2];
  std::size_t count = 0;
  for (const PathStep* s = innermost; s != nullptr && count < std::size(steps); s = s->parent) {
    if (s->field != nullptr) steps[count++] = s;
  }
  // A luaL_Buffer keeps the stack use small however deep the path is.
  luaL_Buffer path;
  luaL_buffinit(L, &path);
  for (std::size_t i = 0; i < count; ++i) {
    const PathStep& step = *steps[count - 1 - i];
    if (i > 0) luaL_addchar(&path, '.');
    luaL_addlstring(&path, step.field->name.data(), step.field->name.size());
    if (step.index > 0) {
      lua_pushfstring(L, "[%d]", static_cast<int>(step.index));
      luaL_addvalue(&path);
    }
    // The buffer may hold pieces on the stack by now, so keySlot must be an absolute slot; a
    // negative index would hit one of them.
    if (step.keySlot != 0) {
      switch (lua_type(L, step.keySlot)) {
        case LUA_TSTRING: lua_pushfstring(L, "[\"%s\"]", lua_tostring(L, step.keySlot)); break;
        case LUA_TNUMBER: lua_pushfstring(L, "[%f]", lua_tonumber(L, step.keySlot)); break;
        case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, step.keySlot) ? "[true]" : "[false]"); break;
        default: lua_pushfstring(L, "[%s]", luaL_typename(L, step.keySlot)); break;
      }
      luaL_addvalue(&path);
    }
  }
  luaL_pushresult(&path);
}

void RaiseCodecError(lua_State* L, const PathStep* innermost, const char* op, const MessageType& root,
                     const char* format, ...) {
  lua_checkstack(L, LUA_MINSTACK);  // room for the message parts; the stack is far from its limit here
  va_list args;
  va_start(args, format);
  lua_pushvfstring(L, format, args);
  va_end(args);
  const int detail = lua_gettop(L);
  lua_pushfstring(L, "pb.%s(%s): ", op, root.fullName.c_str());
  int parts = 1;
  PushPath(L, innermost);
  if (lua_objlen(L, -1) == 0) {
    lua_pop(L, 1);
  } else {
    lua_pushliteral(L, "field \"");
    lua_insert(L, -2);
    lua_pushliteral(L, "\": ");
    parts += 3;
  }
  lua_pushvalue(L, detail);
  // parts is 1 for the bare prefix or 4 with the field text, plus the copied detail: 2 or 5
  // strings are joined.
  lua_concat(L, parts + 1);
  lua_error(L);
  std::abort();  // lua_error does not return
}

}  // namespace tessera::lua::pb
