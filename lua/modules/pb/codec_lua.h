// Internal to the pb module: the per-state module data and the two codecs
// between Lua tables and the protobuf wire format.
//
// Both codecs raise Lua errors (lua_error) from deep inside their recursion;
// every object on the C stack between the API function and the raise is
// trivially destructible, and all growing storage lives in ModuleState.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lua/modules/pb/lua_headers.h"
#include "lua/modules/pb/type_registry.h"
#include "lua/modules/pb/wire_format.h"

namespace tessera::lua::pb {

// Where the codec is, for error messages. Each message level keeps one step
// on the C stack, linked to its parent's: the field being worked on,
// optionally an array index or a map key (at a Lua stack slot).
struct PathStep {
  PathStep* parent = nullptr;
  const FieldInfo* field = nullptr;  // none yet: the step adds nothing to the path
  std::int64_t index = 0;            // 1-based array index, 0 when none
  int keySlot = 0;                   // stack slot of a map key, 0 when none
};

struct ModuleState {
  TypeRegistry registry;
  std::size_t stringsInLua = 0;         // registry strings mirrored into the strings table
  // The mirrored strings' bytes inside Lua, by string id. Lua 5.1 interns
  // every string, so a script's string equal to registry string i has
  // exactly this address while the strings table keeps it alive.
  std::vector<const char*> luaStrings;
  std::string buffer;                   // the encoder's output storage (see WireWriter)
  std::vector<std::int32_t> arrayCounts;  // decoder: per-frame element counts of repeated fields
  int compiledRef = LUA_NOREF;          // or the registry ref of the compiled codecs' cache (LuaJIT)
};

// Upvalues of every module function.
inline int StateUpvalue() { return lua_upvalueindex(1); }
inline int StringsUpvalue() { return lua_upvalueindex(2); }  // registry string id + 1 -> Lua string

// Pushes onto the stack the text that names the path ending at `innermost`
// ("player.items[2]").
void PushPath(lua_State* L, const PathStep* innermost);

// Raises the Lua error "pb.<op>(<type>): field \"<path>\": <detail>" (the
// field part only when the path is not empty); <detail> is formatted by
// lua_pushvfstring (%s, %d, %f, %c, %%).
[[noreturn]] void RaiseCodecError(lua_State* L, const PathStep* innermost, const char* op, const MessageType& root,
                                  const char* format, ...);

// Encodes the table at stack slot `table` as `type`; the bytes are in
// state.buffer and valid until the next encode.
std::string_view EncodeMessage(lua_State* L, ModuleState& state, const MessageType& type, int table);

// On LuaJIT, replaces module.encode and module.decode (at stack slot
// `module`) by Lua functions that run codecs compiled per message type and
// fall back to the C codecs for whatever those do not take. The closures' upvalues are the
// module functions' own.
void InstallCompiledCodecs(lua_State* L, int module, int state, int strings, int typeCache);

// Drops every compiled codec (their types may have changed).
void ForgetCompiledCodecs(lua_State* L, ModuleState& state);

// Decodes `bytes` as `type` and pushes the new table.
void DecodeMessage(lua_State* L, ModuleState& state, const MessageType& type, const char* bytes, std::size_t size);

}  // namespace tessera::lua::pb
