#pragma once
// Argument errors of bound functions. The error keeps its published text
// ("invalid arguments to method: Class.Member"); what the member expects,
// what the script passed and where the call is written are noted beside it,
// and the message handler puts that note at the head of the traceback, so a
// report shows it once and a script's pcall still sees the plain text.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "lua/class_registry.h"
#include "lua/lua_state.h"
#include "lua/marshal.h"

namespace tessera::lua {

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Inner = T;
};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {
  using Inner = T;
};

std::string ClassNameOf(lua_State* L, const std::type_info& type);

}  // namespace detail

// How an argument error names a parameter of C++ type P ("number",
// "string", "function", a registered class's script name ...); empty for
// parameters that take no script argument.
template <class P>
std::string ArgumentName(lua_State* L) {
  using T = std::remove_cvref_t<P>;
  if constexpr (std::is_same_v<T, lua_State*>) {
    return {};
  } else if constexpr (detail::IsOptional<T>::value) {
    return "optional " + ArgumentName<typename detail::IsOptional<T>::Inner>(L);
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    return "number";
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                       std::is_same_v<T, const char*> || std::is_same_v<T, Bytes> ||
                       std::is_same_v<T, std::vector<uint8_t>>) {
    return "string";
  } else if constexpr (detail::IsVector<T>::value || std::is_same_v<T, Table>) {
    return "table";
  } else if constexpr (std::is_same_v<T, ScriptFunction>) {
    return "function";
  } else if constexpr (detail::IsShared<T>::value) {
    return detail::ClassNameOf(L, typeid(std::remove_const_t<typename detail::IsShared<T>::Inner>));
  } else if constexpr (std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>) {
    return detail::ClassNameOf(L, typeid(std::remove_const_t<std::remove_pointer_t<T>>));
  } else if constexpr (std::is_class_v<T> && !std::is_same_v<T, Value> && !std::is_same_v<T, ScriptRef>) {
    return detail::ClassNameOf(L, typeid(T));
  } else {
    return "value";
  }
}

// "a, b, c" of the parameters' names (those that take a script argument).
template <class... P>
std::string ArgumentNames([[maybe_unused]] lua_State* L) {
  std::string joined;
  const std::vector<std::string> names{ArgumentName<P>(L)...};
  for (const std::string& name : names) {
    if (name.empty()) continue;
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

// Raises `message` after noting "FILE:LINE: expected (EXPECTED), given
// (WHAT THE STACK HOLDS FROM `first` ON)" for the message handler.
[[noreturn]] void RaiseArgumentError(lua_State* L, const std::string& message, const std::string& expected, int first);

}  // namespace tessera::lua
