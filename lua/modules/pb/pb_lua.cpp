// The `pb` Lua module: the functions scripts call, over one TypeRegistry per
// Lua state (a full userdata freed by its __gc).
#include "lua/modules/pb/pb_lua.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#include "lua/modules/pb/codec_lua.h"

namespace tessera::lua::pb {
namespace {

// Upvalue 3: type name (as given by scripts) -> light userdata MessageType*.
// Types are never removed from the registry and keep their address, so the
// cache never goes stale.
int TypeCacheUpvalue() { return lua_upvalueindex(3); }

// Works only inside the closures made by luaopen_pb, which carry the userdata as an upvalue.
// FreeState runs as a metamethod and gets it as its argument instead.
ModuleState& State(lua_State* L) { return *static_cast<ModuleState*>(lua_touserdata(L, StateUpvalue())); }

// Runs only the destructor, because the memory itself is a Lua userdata and is released by the
// collector.
int FreeState(lua_State* L) {
  std::destroy_at(static_cast<ModuleState*>(lua_touserdata(L, 1)));
  return 0;
}

// Mirrors registry strings added by a load into the strings table at `table`.
void SyncStrings(lua_State* L, ModuleState& state, int table) {
  const auto& strings = state.registry.Strings();
  state.luaStrings.reserve(strings.size());
  // Starts where the previous call stopped, so only new strings are copied. Registry string i goes
  // to table slot i + 1: with 3 strings mirrored and 5 in the registry, indices 3 and 4 fill slots
  // 4 and 5. The encoder relies on this when it reads slot nameId + 1.
  for (; state.stringsInLua < strings.size(); ++state.stringsInLua) {
    const std::string& text = strings[state.stringsInLua];
    lua_pushlstring(L, text.data(), text.size());
    // Keeps the address of Lua's own interned copy, which EnumByName compares by pointer. The
    // address stays valid because the table entry set on the next line keeps the string from being
    // collected.
    state.luaStrings.push_back(lua_tostring(L, -1));
    lua_rawseti(L, table, static_cast<int>(state.stringsInLua) + 1);
  }
}

// Resolves argument `arg` to a message type, through the cache first and the registry on a miss.
// The key is the string exactly as given, so "game.LoginReply" and ".game.LoginReply" take
// separate entries. Unknown names are not cached, so a name that fails now can succeed after a
// later load.
const MessageType& CheckType(lua_State* L, ModuleState& state, int arg, const char* op) {
  std::size_t size = 0;
  const char* name = luaL_checklstring(L, arg, &size);
  lua_pushvalue(L, arg);
  lua_rawget(L, TypeCacheUpvalue());
  // A miss leaves nil on the stack, for which lua_touserdata returns null.
  if (const void* cached = lua_touserdata(L, -1)) {
    lua_pop(L, 1);
    return *static_cast<const MessageType*>(cached);
  }
  lua_pop(L, 1);
  const MessageType* type = state.registry.FindMessage(std::string_view(name, size));
  if (type == nullptr) {
    // luaL_error does not return, so `type` is not null below.
    luaL_error(L, "pb.%s: unknown message type \"%s\"", op, name);
  }
  lua_pushvalue(L, arg);
  lua_pushlightuserdata(L, const_cast<MessageType*>(type));
  lua_rawset(L, TypeCacheUpvalue());
  return *type;
}

// Runs `body`, turning a C++ exception (out of memory) into a Lua error
// raised once the exception object is gone.
template <class Body>
int Guarded(lua_State* L, const char* op, Body&& body) {
  // Lives outside the try block so the text outlasts the exception; longer texts are cut to fit by
  // snprintf.
  char message[160];
  try {
    return body();
  } catch (const std::exception& e) {
    std::snprintf(message, sizeof message, "pb.%s: %s", op, e.what());
  }
  return luaL_error(L, "%s", message);
}

int Load(lua_State* L) {
  ModuleState& state = State(L);
  std::size_t size = 0;
  const char* bytes = luaL_checklstring(L, 1, &size);
  return Guarded(L, "load", [&] {
    // A rejected set comes back to the script as nil plus a message, while an exception is raised
    // as a Lua error by Guarded.
    if (auto error = state.registry.Load(std::string_view(bytes, size))) {
      lua_pushnil(L);
      lua_pushlstring(L, error->data(), error->size());
      return 2;
    }
    SyncStrings(L, state, StringsUpvalue());
    // A load can replace a type, and code generated from its earlier definition would no longer
    // match. The type cache needs no such reset, since addresses stay the same.
    ForgetCompiledCodecs(L, state);
    lua_pushboolean(L, 1);
    return 1;
  });
}

int Encode(lua_State* L) {
  ModuleState& state = State(L);
  const MessageType& type = CheckType(L, state, 1, "encode");
  luaL_checktype(L, 2, LUA_TTABLE);
  return Guarded(L, "encode", [&] {
    // The view points into state.buffer, so the Lua string has to be made before the buffer may be
    // released below.
    const std::string_view bytes = EncodeMessage(L, state, type, 2);
    lua_pushlstring(L, bytes.data(), bytes.size());
    // Do not keep a buffer grown by one huge message.
    if (state.buffer.capacity() > (1u << 20)) std::string().swap(state.buffer);
    return 1;
  });
}

int Decode(lua_State* L) {
  ModuleState& state = State(L);
  const MessageType& type = CheckType(L, state, 1, "decode");
  std::size_t size = 0;
  const char* bytes = luaL_checklstring(L, 2, &size);
  // The input string stays at stack index 2 for the whole call, which keeps `bytes` valid while
  // decoding.
  return Guarded(L, "decode", [&] {
    DecodeMessage(L, state, type, bytes, size);
    return 1;
  });
}

void PushNameArray(lua_State* L, const std::vector<std::string>& names) {
  lua_createtable(L, static_cast<int>(names.size()), 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    lua_pushlstring(L, names[i].data(), names[i].size());
    lua_rawseti(L, -2, static_cast<int>(i) + 1);
  }
}

int Types(lua_State* L) {
  ModuleState& state = State(L);
  return Guarded(L, "types", [&] {
    PushNameArray(L, state.registry.MessageNames());
    return 1;
  });
}

// Sets a field of the table on top of the stack, which is at -2 once the value is pushed.
void SetString(lua_State* L, const char* key, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setfield(L, -2, key);
}

// Looks the type up directly instead of through CheckType, because an unknown name gives nil here
// and not an error.
int Fields(lua_State* L) {
  ModuleState& state = State(L);
  const MessageType* type = state.registry.FindMessage(luaL_checkstring(L, 1));
  if (type == nullptr) {
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, static_cast<int>(type->fields.size()), 0);
  for (std::size_t i = 0; i < type->fields.size(); ++i) {
    const FieldInfo& f = type->fields[i];
    // Room for the eight possible keys: name, number, type, label, typeName, oneof, packed and
    // default.
    lua_createtable(L, 0, 8);
    SetString(L, "name", f.name);
    lua_pushnumber(L, f.number);
    lua_setfield(L, -2, "number");
    // Maps are tested first, since a map field is backed by an entry message holding its key and
    // value fields.
    lua_pushstring(L, f.IsMap() ? "map" : FieldTypeName(f.type));
    lua_setfield(L, -2, "type");
    lua_pushstring(L, f.repeated ? "repeated" : f.required ? "required" : "optional");
    lua_setfield(L, -2, "label");
    if (!f.typeName.empty()) SetString(L, "typeName", f.typeName);
    if (f.oneofIndex >= 0) SetString(L, "oneof", type->oneofs[static_cast<std::size_t>(f.oneofIndex)].name);
    if (f.packed) {
      lua_pushboolean(L, 1);
      lua_setfield(L, -2, "packed");
    }
    // Tests a flag and not the text, so a declared default of "" is still reported.
    if (f.hasDeclaredDefault) SetString(L, "default", f.declaredDefault);
    lua_rawseti(L, -2, static_cast<int>(i) + 1);
  }
  return 1;
}

// The Lua type of the second argument picks the direction. lua_type does not convert, so the
// string "1" is looked up as a name, not as a number. An unknown enum gives nil whatever the
// second argument is.
int Enum(lua_State* L) {
  ModuleState& state = State(L);
  const EnumType* type = state.registry.FindEnum(luaL_checkstring(L, 1));
  if (type != nullptr && lua_type(L, 2) == LUA_TSTRING) {
    std::size_t size = 0;
    const char* name = lua_tolstring(L, 2, &size);
    auto it = type->byName.find(std::string_view(name, size));
    if (it != type->byName.end()) {
      lua_pushnumber(L, it->second);
      return 1;
    }
  } else if (type != nullptr && lua_type(L, 2) == LUA_TNUMBER) {
    const lua_Number number = lua_tonumber(L, 2);
    for (const EnumValue& value : type->values) {
      // Compared as doubles, so 1.5 matches nothing. When several names share a number, the first
      // in the list is returned.
      if (value.number == number) {
        lua_pushlstring(L, value.name.data(), value.name.size());
        return 1;
      }
    }
  } else if (type != nullptr) {
    luaL_argerror(L, 2, "enum value name or number expected");
  }
  lua_pushnil(L);
  return 1;
}

}  // namespace
}  // namespace tessera::lua::pb

extern "C" int luaopen_pb(lua_State* L) {
  using namespace tessera::lua::pb;
  // Registers an empty list just to create the module table, because luaL_register in Lua 5.1
  // cannot attach upvalues. The functions are added as closures below.
  static const luaL_Reg noFunctions[] = {{nullptr, nullptr}};
  luaL_register(L, "pb", noFunctions);
  const int module = lua_gettop(L);

  void* memory = lua_newuserdata(L, sizeof(ModuleState));
  // The error is raised after the catch block has ended, since luaL_error may jump out without
  // finishing the handler.
  bool constructed = false;
  try {
    std::construct_at(static_cast<ModuleState*>(memory));
    constructed = true;
  } catch (const std::bad_alloc&) {
  }
  if (!constructed) return luaL_error(L, "pb: out of memory");
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, FreeState);
  lua_setfield(L, -2, "__gc");
  // Attached only after construction succeeded, so __gc cannot run on memory that holds no
  // ModuleState.
  lua_setmetatable(L, -2);
  const int state = lua_gettop(L);
  lua_newtable(L);
  const int strings = state + 1;
  lua_newtable(L);
  const int typeCache = state + 2;
  SyncStrings(L, *static_cast<ModuleState*>(memory), strings);

  static const luaL_Reg functions[] = {
      {"load", Load}, {"encode", Encode}, {"decode", Decode}, {"types", Types}, {"fields", Fields}, {"enum", Enum},
  };
  for (const luaL_Reg& f : functions) {
    // The push order fixes the upvalue numbers: 1 is the state, 2 the strings table, 3 the type
    // cache. It must agree with TypeCacheUpvalue and the other upvalue accessors. The closures
    // also keep all three alive after the stack is cleared.
    lua_pushvalue(L, state);
    lua_pushvalue(L, strings);
    lua_pushvalue(L, typeCache);
    lua_pushcclosure(L, f.func, 3);
    lua_setfield(L, module, f.name);
  }
#if defined(LUAJIT_VERSION)
  // Called after the loop, when the module table already holds the C functions.
  InstallCompiledCodecs(L, module, state, strings, typeCache);
#endif
  lua_settop(L, module);
  return 1;
}
