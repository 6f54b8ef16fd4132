// The LuaJIT fast path of the pb module: codecs generated as Lua source per
// message type and compiled by the trace compiler, in front of the C codecs.
#include <exception>
#include <string>

#include "lua/modules/pb/codec_lua.h"
#include "lua/modules/pb/decoder_source.h"
#include "lua/modules/pb/encoder_source.h"

namespace tessera::lua::pb {
namespace {

// Called with (C encode, C decode, compile, package.loaded, package.preload
// or nil, {encoders, decoders}); returns the functions that become pb.encode
// and pb.decode. The generated code needs the FFI, bit, a raw length
// operator and a little-endian machine; without them, or with the compiler
// off when a type is first used, everything goes to the C codecs. The C
// functions are called through locals named as the module's, so that
// argument errors name them as before.
constexpr const char* DISPATCH = R"lua(local encode, decode, compile, loaded, preload, caches = ...
local type, pcall, setmetatable = type, pcall, setmetatable
local encoders, decoders = caches[1], caches[2]
local ffi, bit, memmove, tnew
local calls, compiling = 0, nil
if type(loaded) ~= "table" then loaded = {} end

local function preloaded(name)
  local m = loaded[name]
  if m == nil and type(preload) == "table" and preload[name] then
    local ok, opened = pcall(preload[name], name)
    if ok and opened ~= nil then loaded[name], m = opened, opened end
  end
  return m
end

local function jit_on()
  local jit = loaded.jit
  return type(jit) == "table" and jit.status() or false
end

local function available()
  if ffi == nil then
    ffi = false
    local f, b = preloaded("ffi"), loaded.bit
    local rawlength = #setmetatable({}, { __len = function() return 1 end }) == 0
    if type(f) == "table" and type(b) == "table" and rawlength and f.abi("le") then
      pcall(f.cdef, "void *memmove(void *, const void *, size_t);")
      local ok, m = pcall(function() return f.C.memmove end)
      if ok then ffi, bit, memmove = f, b, m end
      tnew = preloaded("table.new")
      if type(tnew) ~= "function" then tnew = function() return {} end end
    end
  end
  compiling = jit_on()
  return ffi and compiling
end

-- Compiled codecs run several times slower than the C ones in the
-- interpreter: when the compiler is switched off (or on again), they are
-- dropped, found within a few hundred calls.
local function forget()
  for _, cache in next, caches do
    for name in next, cache do cache[name] = nil end
  end
end

local function compiled(cache, name, kind)
  calls = calls + 1
  if calls >= 256 then
    calls = 0
    local now = jit_on()
    if compiling ~= nil and now ~= compiling then forget() end
    compiling = now
  end
  local f = cache[name]
  if f == nil and type(name) == "string" then
    f = available() and compile(name, kind, ffi, bit, kind == "encode" and memmove or tnew)
    if f ~= nil then cache[name] = f end
  end
  return f
end

local function fast_encode(name, t)
  local f = compiled(encoders, name, "encode")
  if f and type(t) == "table" then
    local bytes = f(t)
    if bytes then return bytes end
  end
  local bytes = encode(name, t)
  return bytes
end

local function fast_decode(name, bytes)
  local f = compiled(decoders, name, "decode")
  if f and type(bytes) == "string" then
    local t = f(bytes)
    if t then return t end
  end
  local t = decode(name, bytes)
  return t
end

return fast_encode, fast_decode
)lua";

ModuleState& State(lua_State* L) { return *static_cast<ModuleState*>(lua_touserdata(L, StateUpvalue())); }

// compile(name, "encode" | "decode", ffi, bit, memmove | tnew) -> the
// compiled function, false when it cannot be built, nil for an unknown type.
int Compile(lua_State* L) {
  ModuleState& state = State(L);
  std::size_t size = 0;
  const char* name = lua_tolstring(L, 1, &size);
  const MessageType* type = state.registry.FindMessage(std::string_view(name, size));
  if (type == nullptr) return 0;
  const bool encoder = std::string_view(luaL_checkstring(L, 2)) == "encode";
  std::string source;
  std::string chunkName;
  try {
    source = encoder ? EncoderSource(*type) : DecoderSource(*type, state.registry.Strings());
    chunkName = std::string(encoder ? "=pb.encode(" : "=pb.decode(") + type->fullName + ")";
  } catch (const std::exception&) {
    lua_pushboolean(L, 0);
    return 1;
  }
  // A schema too large for one chunk (the compiler's limits) keeps the C codec.
  if (luaL_loadbuffer(L, source.data(), source.size(), chunkName.c_str()) != 0) {
    lua_pushboolean(L, 0);
    return 1;
  }
  lua_pushvalue(L, 3);
  lua_pushvalue(L, 4);
  lua_pushvalue(L, 5);
  if (lua_pcall(L, 3, 1, 0) != 0 || !lua_isfunction(L, -1)) lua_pushboolean(L, 0);
  return 1;
}

}  // namespace

void InstallCompiledCodecs(lua_State* L, int module, int state, int strings, int typeCache) {
  if (luaL_loadbuffer(L, DISPATCH, std::char_traits<char>::length(DISPATCH), "=pb") != 0) {
    lua_pop(L, 1);
    return;
  }
  lua_getfield(L, module, "encode");
  lua_getfield(L, module, "decode");
  lua_pushvalue(L, state);
  lua_pushvalue(L, strings);
  lua_pushvalue(L, typeCache);
  lua_pushcclosure(L, Compile, 3);
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_getfield(L, LUA_REGISTRYINDEX, "_PRELOAD");
  lua_createtable(L, 2, 0);
  for (int i = 1; i <= 2; ++i) {
    lua_newtable(L);
    lua_rawseti(L, -2, i);
  }
  lua_pushvalue(L, -1);
  ModuleState& moduleState = *static_cast<ModuleState*>(lua_touserdata(L, state));
  moduleState.compiledRef = luaL_ref(L, LUA_REGISTRYINDEX);
  if (lua_pcall(L, 6, 2, 0) != 0 || !lua_isfunction(L, -1) || !lua_isfunction(L, -2)) {
    lua_pop(L, 2);
    return;
  }
  lua_setfield(L, module, "decode");
  lua_setfield(L, module, "encode");
}

void ForgetCompiledCodecs(lua_State* L, ModuleState& state) {
  if (state.compiledRef == LUA_NOREF) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, state.compiledRef);
  for (int i = 1; i <= 2; ++i) {
    lua_rawgeti(L, -1, i);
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
  lua_pop(L, 1);
}

}  // namespace tessera::lua::pb
