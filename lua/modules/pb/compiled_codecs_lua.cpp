// The LuaJIT fast path of the pb module: codecs generated as Lua source per
// message type and compiled by the trace compiler, in front of the C codecs.
#include <exception>
#include <string>

#include "lua/modules/pb/codec_lua.h"
#include "lua/modules/pb/encoder_source.h"

namespace tessera::lua::pb {
namespace {

// Called with (C encode, compile, package.loaded, package.preload or nil, cache);
// returns the function that becomes pb.encode. The generated code needs the
// FFI, bit, a raw length operator and a little-endian machine; without them,
// or with the compiler off when a type is first used, everything goes to
// the C encoder.
constexpr const char* DISPATCH = R"lua(local encode, compile, loaded, preload, cache = ...
local type, pcall, setmetatable = type, pcall, setmetatable
local ffi, bit, memmove
if type(loaded) ~= "table" then loaded = {} end

local function available()
  if ffi == nil then
    ffi = false
    local f = loaded.ffi
    if f == nil and type(preload) == "table" and preload.ffi then
      local ok, m = pcall(preload.ffi, "ffi")
      if ok and type(m) == "table" then loaded.ffi, f = m, m end
    end
    local b = loaded.bit
    local rawlength = #setmetatable({}, { __len = function() return 1 end }) == 0
    if type(f) == "table" and type(b) == "table" and rawlength and f.abi("le") then
      pcall(f.cdef, "void *memmove(void *, const void *, size_t);")
      local ok, m = pcall(function() return f.C.memmove end)
      if ok then ffi, bit, memmove = f, b, m end
    end
  end
  local jit = loaded.jit
  return ffi and type(jit) == "table" and jit.status() or false
end

return function(name, t)
  local f = cache[name]
  if f == nil and type(name) == "string" then
    f = available() and compile(name, ffi, bit, memmove)
    if f ~= nil then cache[name] = f end
  end
  if f and type(t) == "table" then
    local bytes = f(t)
    if bytes then return bytes end
  end
  local bytes = encode(name, t)
  return bytes
end
)lua";

ModuleState& State(lua_State* L) { return *static_cast<ModuleState*>(lua_touserdata(L, StateUpvalue())); }

// compile(name, ffi, bit, memmove) -> encode function, false when it cannot
// be built, nil for an unknown type.
int CompileEncoder(lua_State* L) {
  ModuleState& state = State(L);
  std::size_t size = 0;
  const char* name = lua_tolstring(L, 1, &size);
  const MessageType* type = state.registry.FindMessage(std::string_view(name, size));
  if (type == nullptr) return 0;
  std::string source;
  std::string chunkName;
  try {
    source = EncoderSource(*type);
    chunkName = "=pb.encode(" + type->fullName + ")";
  } catch (const std::exception&) {
    lua_pushboolean(L, 0);
    return 1;
  }
  // A schema too large for one chunk (the compiler's limits) keeps the C encoder.
  if (luaL_loadbuffer(L, source.data(), source.size(), chunkName.c_str()) != 0) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_pushvalue(L, 4);
  if (lua_pcall(L, 3, 1, 0) != 0 || !lua_isfunction(L, -1)) lua_pushboolean(L, 0);
  return 1;
}

}  // namespace

void InstallCompiledCodecs(lua_State* L, int module, int state, int strings, int typeCache) {
  if (luaL_loadbuffer(L, DISPATCH, std::char_traits<char>::length(DISPATCH), "=pb.encode") != 0) {
    lua_pop(L, 1);
    return;
  }
  lua_getfield(L, module, "encode");
  lua_pushvalue(L, state);
  lua_pushvalue(L, strings);
  lua_pushvalue(L, typeCache);
  lua_pushcclosure(L, CompileEncoder, 3);
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
  lua_newtable(L);
  lua_pushvalue(L, -1);
  ModuleState& moduleState = *static_cast<ModuleState*>(lua_touserdata(L, state));
  moduleState.compiledRef = luaL_ref(L, LUA_REGISTRYINDEX);
  if (lua_pcall(L, 5, 1, 0) != 0 || !lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_setfield(L, module, "encode");
}

void ForgetCompiledCodecs(lua_State* L, ModuleState& state) {
  if (state.compiledRef == LUA_NOREF) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, state.compiledRef);
  const int cache = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, cache) != 0) {
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_pushnil(L);
    lua_rawset(L, cache);
  }
  lua_pop(L, 1);
}

}  // namespace tessera::lua::pb
