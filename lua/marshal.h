#pragma once
// Marshal<T>: how a C++ type crosses the Lua boundary. A specialization has
//   static bool Get(lua_State* L, int index, T& out);  // false: wrong type
//   static void Push(lua_State* L, const T& value);
//   static constexpr bool kOptional = true;            // only for "may be absent"
// Provided here: bool; integers (numbers, truncated toward zero, rejected when
// out of range); floating point; enums; std::string / std::string_view /
// const char* (strings and numbers); Bytes and std::vector<uint8_t> (raw bytes
// as a Lua string); std::optional<T> (absent or nil); std::vector<T> (arrays
// from 1); Table and Value (raw stack positions); ScriptRef and ScriptFunction;
// registered classes by pointer (nil reads as null, so does a dead handle)
// and by std::shared_ptr. Engine value types (Vector3, Color) live in
// lua/engine_bindings/engine_values_lua.h. Other subsystems add their own
// specializations next to their bindings.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lua/lua_api.h"
#include "lua/lua_state.h"
#include "lua/script_function.h"

namespace tessera::lua {

template <class T, class Enable = void>
struct Marshal {};

template <class T>
concept Readable = requires(lua_State* L, T& value) {
  { Marshal<T>::Get(L, 1, value) } -> std::same_as<bool>;
};
template <class T>
concept Pushable = requires(lua_State* L, const T& value) { Marshal<T>::Push(L, value); };
template <class T>
constexpr bool kOptionalArg = requires { requires Marshal<T>::kOptional; };

// Raw bytes, read from and pushed as a Lua string.
using Bytes = std::span<const uint8_t>;

// A table argument: its absolute stack position during the call.
struct Table {
  lua_State* L = nullptr;
  int index = 0;
  // Length of the array part (the # operator without metamethods).
  std::size_t size() const { return lua_objlen(L, index); }
};

// Any argument, nil included: its absolute stack position and type.
struct Value {
  lua_State* L = nullptr;
  int index = 0;
  int type() const { return lua_type(L, index); }
};

// Return type of a bound function that pushed its results itself.
struct Pushed {
  int count = 0;
};

template <class T>
void Push(lua_State* L, const T& value) {
  Marshal<T>::Push(L, value);
}

inline int AbsIndex(lua_State* L, int index) {
  return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

template <>
struct Marshal<bool> {
  static bool Get(lua_State* L, int index, bool& out) {
    if (lua_type(L, index) != LUA_TBOOLEAN) return false;
    out = lua_toboolean(L, index) != 0;
    return true;
  }
  static void Push(lua_State* L, bool value) { lua_pushboolean(L, value); }
};

template <class T>
struct Marshal<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr double kLimit = [] {
    double limit = 1.0;
    for (int i = 0; i < std::numeric_limits<T>::digits; ++i) limit *= 2.0;
    return limit;
  }();
  static constexpr double kLow = std::is_signed_v<T> ? -kLimit : 0.0;
  static bool Get(lua_State* L, int index, T& out) {
    if (lua_type(L, index) != LUA_TNUMBER) return false;
    // In range once truncated toward zero (NaN fails both tests).
    const double value = static_cast<double>(lua_tonumber(L, index));
    if (!(value > kLow - 1.0 && value < kLimit)) return false;
    out = static_cast<T>(value);
    return true;
  }
  static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
};

template <class T>
struct Marshal<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static bool Get(lua_State* L, int index, T& out) {
    if (lua_type(L, index) != LUA_TNUMBER) return false;
    out = static_cast<T>(lua_tonumber(L, index));
    return true;
  }
  static void Push(lua_State* L, T value) { lua_pushnumber(L, static_cast<lua_Number>(value)); }
};

template <class T>
struct Marshal<T, std::enable_if_t<std::is_enum_v<T>>> {
  using Underlying = std::underlying_type_t<T>;
  static bool Get(lua_State* L, int index, T& out) {
    Underlying raw{};
    if (!Marshal<Underlying>::Get(L, index, raw)) return false;
    out = static_cast<T>(raw);
    return true;
  }
  static void Push(lua_State* L, T value) { Marshal<Underlying>::Push(L, static_cast<Underlying>(value)); }
};

template <>
struct Marshal<std::string_view> {
  static bool Get(lua_State* L, int index, std::string_view& out) {
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return false;
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    out = std::string_view(text, length);
    return true;
  }
  static void Push(lua_State* L, std::string_view value) { lua_pushlstring(L, value.data(), value.size()); }
};

template <>
struct Marshal<std::string> {
  static bool Get(lua_State* L, int index, std::string& out) {
    std::string_view view;
    if (!Marshal<std::string_view>::Get(L, index, view)) return false;
    out.assign(view);
    return true;
  }
  static void Push(lua_State* L, const std::string& value) { lua_pushlstring(L, value.data(), value.size()); }
};

template <>
struct Marshal<const char*> {
  static bool Get(lua_State* L, int index, const char*& out) {
    std::string_view view;
    if (!Marshal<std::string_view>::Get(L, index, view)) return false;
    out = view.data();
    return true;
  }
  static void Push(lua_State* L, const char* value) {
    if (value == nullptr) {
      lua_pushnil(L);
    } else {
      lua_pushstring(L, value);
    }
  }
};

template <>
struct Marshal<Bytes> {
  static bool Get(lua_State* L, int index, Bytes& out) {
    if (lua_type(L, index) != LUA_TSTRING) return false;
    size_t length = 0;
    const char* data = lua_tolstring(L, index, &length);
    out = Bytes(reinterpret_cast<const uint8_t*>(data), length);
    return true;
  }
  static void Push(lua_State* L, Bytes value) {
    lua_pushlstring(L, reinterpret_cast<const char*>(value.data()), value.size());
  }
};

template <>
struct Marshal<std::vector<uint8_t>> {
  static bool Get(lua_State* L, int index, std::vector<uint8_t>& out) {
    Bytes bytes;
    if (!Marshal<Bytes>::Get(L, index, bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
  }
  static void Push(lua_State* L, const std::vector<uint8_t>& value) { Marshal<Bytes>::Push(L, value); }
};

template <class T>
struct Marshal<std::optional<T>> {
  static constexpr bool kOptional = true;
  static bool Get(lua_State* L, int index, std::optional<T>& out) {
    if (lua_isnoneornil(L, index)) {
      out.reset();
      return true;
    }
    T value{};
    if (!Marshal<T>::Get(L, index, value)) return false;
    out = std::move(value);
    return true;
  }
  static void Push(lua_State* L, const std::optional<T>& value) {
    if (value) {
      Marshal<T>::Push(L, *value);
    } else {
      lua_pushnil(L);
    }
  }
};

template <class T>
struct Marshal<std::vector<T>, std::enable_if_t<!std::is_same_v<T, uint8_t>>> {
  static bool Get(lua_State* L, int index, std::vector<T>& out) {
    if (!lua_istable(L, index)) return false;
    index = AbsIndex(L, index);
    const auto count = lua_objlen(L, index);
    out.clear();
    out.reserve(count);
    for (std::size_t i = 1; i <= count; ++i) {
      lua_rawgeti(L, index, static_cast<int>(i));
      T item{};
      const bool ok = Marshal<T>::Get(L, -1, item);
      lua_pop(L, 1);
      if (!ok) return false;
      out.push_back(std::move(item));
    }
    return true;
  }
  static void Push(lua_State* L, const std::vector<T>& value) {
    lua_createtable(L, static_cast<int>(value.size()), 0);
    int i = 0;
    for (const auto& item : value) {
      Marshal<T>::Push(L, item);
      lua_rawseti(L, -2, ++i);
    }
  }
};

template <>
struct Marshal<Table> {
  static bool Get(lua_State* L, int index, Table& out) {
    if (!lua_istable(L, index)) return false;
    out = Table{L, AbsIndex(L, index)};
    return true;
  }
  static void Push(lua_State* L, const Table& value) { lua_pushvalue(L, value.index); }
};

template <>
struct Marshal<Value> {
  static bool Get(lua_State* L, int index, Value& out) {
    out = Value{L, AbsIndex(L, index)};
    return true;
  }
  static void Push(lua_State* L, const Value& value) { lua_pushvalue(L, value.index); }
};

template <>
struct Marshal<ScriptRef> {
  static bool Get(lua_State* L, int index, ScriptRef& out) {
    out = ScriptRef::FromStack(L, index);
    return true;
  }
  static void Push(lua_State* L, const ScriptRef& value) { value.Push(L); }
};

template <>
struct Marshal<ScriptFunction> {
  static bool Get(lua_State* L, int index, ScriptFunction& out) {
    if (!lua_isfunction(L, index)) return false;
    out = ScriptFunction::FromStack(L, index);
    return true;
  }
  static void Push(lua_State* L, const ScriptFunction& value) { value.Push(L); }
};

// The registered class of T in the state of L; throws when T is not published.
template <class T>
const ClassInfo& ClassOf(LuaState& state) {
  const ClassInfo* cls = state.classes().Find(typeid(std::remove_const_t<T>));
  if (cls == nullptr) throw std::logic_error(std::string("no script class registered for ") + typeid(T).name());
  return *cls;
}

template <class T>
struct Marshal<T*, std::enable_if_t<std::is_class_v<T>>> {
  using Object = std::remove_const_t<T>;
  static bool Get(lua_State* L, int index, T*& out) {
    out = nullptr;
    if (lua_isnil(L, index)) return true;
    LuaState& state = LuaState::From(L);
    const ClassInfo* cls = state.classes().Find(typeid(Object));
    if (cls == nullptr) return false;
    void* object = nullptr;
    switch (state.objects().Resolve(L, index, cls, object)) {
      case ObjectTable::Lookup::Ok: out = static_cast<T*>(object); return true;
      case ObjectTable::Lookup::Dead: return true;
      case ObjectTable::Lookup::WrongType: return false;
    }
    return false;
  }
  static void Push(lua_State* L, T* value) {
    static_assert(std::is_base_of_v<engine::Object, Object>,
                  "only engine objects are pushed by pointer; share framework objects as std::shared_ptr");
    LuaState::From(L).objects().PushEngineObject(L, const_cast<Object*>(value));
  }
};

template <class T>
struct Marshal<std::shared_ptr<T>> {
  using Object = std::remove_const_t<T>;
  static bool Get(lua_State* L, int index, std::shared_ptr<T>& out) {
    out.reset();
    if (lua_isnil(L, index)) return true;
    LuaState& state = LuaState::From(L);
    const ClassInfo* cls = state.classes().Find(typeid(Object));
    if (cls == nullptr) return false;
    std::shared_ptr<void> owner;
    void* object = nullptr;
    switch (state.objects().ResolveShared(L, index, cls, owner, object)) {
      case ObjectTable::Lookup::Ok: out = std::shared_ptr<T>(owner, static_cast<T*>(object)); return true;
      case ObjectTable::Lookup::Dead: return true;
      case ObjectTable::Lookup::WrongType: return false;
    }
    return false;
  }
  static void Push(lua_State* L, const std::shared_ptr<T>& value) {
    LuaState& state = LuaState::From(L);
    if constexpr (std::is_base_of_v<engine::Object, Object>) {
      state.objects().PushSharedEngineObject(L, std::const_pointer_cast<Object>(value));
    } else {
      if (!value) {
        lua_pushnil(L);
        return;
      }
      Object* object = const_cast<Object*>(value.get());
      state.objects().PushOwned(L, std::const_pointer_cast<Object>(value), object, &ClassOf<Object>(state),
                                detail::IdentityOf(value.get()));
    }
  }
};

// The live object of class T at `index`, or null (binding code with raw functions).
template <class T>
T* ToObject(lua_State* L, int index) {
  T* out = nullptr;
  return Marshal<T*>::Get(L, index, out) ? out : nullptr;
}

}  // namespace tessera::lua
