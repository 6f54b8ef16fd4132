#include "boot/utils/utils_lua.h"

#include <openssl/rand.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logging/crasheye.h"
#include "logging/game_debug.h"
#include "script_package/lua_zip.h"
#include "engine/engine.h"
#include "lua/lua_state.h"

namespace tessera {
namespace {

// Raises the binding surface's argument error for Utils.<name>.
int ArgError(lua_State* L, const char* name) {
  // luaL_error does not return; the int result only lets callers write it as a return statement.
  return luaL_error(L, "invalid arguments to method: Utils.%s", name);
}

// The count is exact: an explicit nil counts as an argument, and so does the self of a colon call,
// so Utils:NewGuid() is rejected while Utils.NewGuid() passes.
bool HasArgs(lua_State* L, int count) { return lua_gettop(L) == count; }

int SetLogLevel(lua_State* L) {
  // lua_isnumber also accepts a numeric string such as "2". The level is passed on without a range
  // check.
  if (!HasArgs(L, 1) || !lua_isnumber(L, 1)) return ArgError(L, "SetLogLevel");
  GameDebug::SetLogLevel(static_cast<int>(lua_tointeger(L, 1)));
  return 0;
}

int LogError(lua_State* L) {
  if (!HasArgs(L, 1) || !lua_isstring(L, 1)) return ArgError(L, "LogError");
  GameDebug::LogError(lua_tostring(L, 1));
  return 0;
}

int LogLuaError(lua_State* L) {
  if (!HasArgs(L, 2) || !lua_isstring(L, 1) || !lua_isstring(L, 2)) return ArgError(L, "LogLuaError");
  GameDebug::LogLuaError(lua_tostring(L, 1), lua_tostring(L, 2));
  return 0;
}

int LogLuaException(lua_State* L) {
  if (!HasArgs(L, 1) || !lua_isstring(L, 1)) return ArgError(L, "LogLuaException");
  // The facade raises; the message becomes this call's Lua error.
  lua_pushvalue(L, 1);
  return lua_error(L);
}

int IsObjectExist(lua_State* L) {
  // Only the count is checked; a value of any type may be asked about.
  if (!HasArgs(L, 1)) return ArgError(L, "IsObjectExist");
  lua_pushboolean(L, lua::LuaState::From(L).objects().IsObjectExist(L, 1));
  return 1;
}

int ReleaseCSharpObjects(lua_State* L) {
  if (!HasArgs(L, 1) || !lua_istable(L, 1)) return ArgError(L, "ReleaseCSharpObjects");
  auto& objects = lua::LuaState::From(L).objects();
  // A nil key starts the traversal. Each lua_next replaces the key with the next key and value.
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    // Release gets the absolute index of the value on top of the stack. Values that are not
    // userdata are skipped, and the script's table itself is not changed.
    if (lua_type(L, -1) == LUA_TUSERDATA) objects.Release(L, lua_gettop(L));
    // Drops the value but keeps the key, which the next lua_next call needs to continue.
    lua_pop(L, 1);
  }
  return 0;
}

int ShowLuaObjectInfo(lua_State* L) {
  if (!HasArgs(L, 0)) return ArgError(L, "ShowLuaObjectInfo");
  auto& objects = lua::LuaState::From(L).objects();
  GameDebug::Log("objectsBackMap  count " + std::to_string(objects.ReverseMapCount()));
  GameDebug::Log("LuaObjectPool count  " + std::to_string(objects.LiveCount()));
  return 0;
}

int NewGuid(lua_State* L) {
  if (!HasArgs(L, 0)) return ArgError(L, "NewGuid");
  unsigned char b[16];
  // RAND_bytes returns 1 only on success; otherwise the buffer must not be used as an identifier.
  if (RAND_bytes(b, sizeof b) != 1) return luaL_error(L, "NewGuid: no random source");
  // Keeps the low four bits and sets the high ones: 0xA7 becomes 0x47, so the third group starts
  // with 4.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
  // Only the top two bits are fixed: 0xC5 becomes 0x85, so the fourth group starts with 8, 9, a or
  // b.
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // 32 hex digits, 4 hyphens and the terminating zero.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  lua_pushstring(L, text);
  return 1;
}

int SetWindowTitle(lua_State* L) {
  if (!HasArgs(L, 1) || !lua_isstring(L, 1)) return ArgError(L, "SetWindowTitle");
  // Without an engine, or on a mobile platform, the call does nothing and raises no error.
  if (auto* eng = engine::Engine::TryCurrent(); eng && !eng->application().isMobilePlatform()) {
    eng->application().set_windowTitle(lua_tostring(L, 1));
  }
  return 0;
}

// Returns one integer per dotted part as separate results: "2.15.3" gives 2, 15, 3.
int GetAppVersion(lua_State* L) {
  if (!HasArgs(L, 0)) return ArgError(L, "GetAppVersion");
  std::string version = engine::Engine::Current().application().version();
  int count = 0;
  size_t start = 0;
  for (;;) {
    size_t dot = version.find('.', start);
    std::string piece = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    char* end = nullptr;
    long value = std::strtol(piece.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "0b" leaves end on the b. An empty
    // part, as in "1..2", is rejected as well.
    if (piece.empty() || *end != '\0') return luaL_error(L, "GetAppVersion: \"%s\" is not a number", piece.c_str());
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    ++count;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return count;
}

int SetCrashAppVersion(lua_State* L) {
  if (!HasArgs(L, 1) || !lua_isstring(L, 1)) return ArgError(L, "SetCrashAppVersion");
  Crasheye::SetAppVersion(lua_tostring(L, 1));
  return 0;
}

int LoadProto(lua_State* L) {
  if (!HasArgs(L, 1) || !lua_isstring(L, 1)) return ArgError(L, "LoadProto");
  auto* reader = lua::LuaState::From(L).scriptReader();
  // A state without a script reader ends in the same error as a name the reader does not find.
  std::optional<std::string> bytes = reader ? reader->ReadExact(lua_tostring(L, 1)) : std::nullopt;
  if (!bytes) return luaL_error(L, "LoadProto: no protocol description %s", lua_tostring(L, 1));
  // Byte arrays cross to scripts as Lua strings holding exactly the bytes.
  lua_pushlstring(L, bytes->data(), bytes->size());
  return 1;
}

int DumpLuaDataFile(lua_State* L) {
  if (!HasArgs(L, 0)) return ArgError(L, "DumpLuaDataFile");
  LuaZip::DumpAllFile();
  return 0;
}

// The class-bound helper's constructor: an object whose members are the
// table's own functions (called with a dot, as the static ones are).
int New(lua_State* L) {
  if (!HasArgs(L, 0)) return ArgError(L, "New");
  // Builds the object, then its metatable, whose __index is the `Utils` table. A function added to
  // that table later is therefore visible through existing objects too.
  lua_newtable(L);
  lua_newtable(L);
  lua_getglobal(L, "Utils");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  return 1;
}

// The loop in RegisterUtils runs over the whole array, so it needs no terminating null entry,
// unlike lists given to luaL_setfuncs.
constexpr luaL_Reg kUtils[] = {
    {"New", New},
    {"LoadProto", LoadProto},
    {"DumpLuaDataFile", DumpLuaDataFile},
    {"SetLogLevel", SetLogLevel},
    {"LogError", LogError},
    {"LogLuaError", LogLuaError},
    {"LogLuaException", LogLuaException},
    {"IsObjectExist", IsObjectExist},
    {"ReleaseCSharpObjects", ReleaseCSharpObjects},
    {"ShowLuaObjectInfo", ShowLuaObjectInfo},
    {"NewGuid", NewGuid},
    {"SetWindowTitle", SetWindowTitle},
    {"GetAppVersion", GetAppVersion},
    {"SetCrashAppVersion", SetCrashAppVersion},
};

}  // namespace

void RegisterUtils(lua::LuaState& state) {
  lua_State* L = state.L();
  state.PushTable("Utils");
  for (const auto& reg : kUtils) {
    lua_pushcfunction(L, reg.func);
    lua_setfield(L, -2, reg.name);
  }
  lua_pop(L, 1);
  RegisterRuntimeUtils(state);
}

}  // namespace tessera
