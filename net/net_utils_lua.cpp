#include <string>

#include "lua/lua_binding.h"
#include "net/net_lua.h"
#include "net/tcp_parser.h"

namespace tessera {
namespace {

int ArgError(lua_State* L, const char* name) {
  lua::Raise(L, std::string("invalid arguments to method: Utils.") + name);
}

// Utils.SetTcpParerXorKey(key): the packet key for every connection, as
// hexadecimal text; "" switches scrambling off. A key that is not such a
// number raises a Lua error and the previous key stays.
int SetTcpParerXorKey(lua_State* L) {
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) return ArgError(L, "SetTcpParerXorKey");
  return lua::CatchExcept(L, [&] {
    size_t length = 0;
    const char* key = lua_tolstring(L, 1, &length);
    TcpParser::SetXorKey(std::string_view(key, length));
    return 0;
  });
}

// Byte arrays are Lua strings of exactly their bytes, so both conversions
// hand the same bytes back.
int SameBytes(lua_State* L, const char* name) {
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) return ArgError(L, name);
  lua_pushvalue(L, 1);
  return 1;
}
int StringToByte(lua_State* L) { return SameBytes(L, "StringToByte"); }
int ByteToString(lua_State* L) { return SameBytes(L, "ByteToString"); }

}  // namespace

void RegisterNetUtils(lua::LuaState& state) {
  lua_State* L = state.L();
  TESSERA_LUA_STACK_CHECK(L, 0);
  state.PushTable("Utils");
  for (const luaL_Reg& reg : {luaL_Reg{"SetTcpParerXorKey", SetTcpParerXorKey}, luaL_Reg{"StringToByte", StringToByte},
                              luaL_Reg{"ByteToString", ByteToString}}) {
    lua_pushcfunction(L, reg.func);
    lua_setfield(L, -2, reg.name);
  }
  lua_pop(L, 1);
}

void RegisterNetBindings(lua::LuaState& state) {
  RegisterTcpClient(state);
  RegisterNetUtils(state);
}

}  // namespace tessera
