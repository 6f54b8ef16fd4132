#pragma once
// What the binding layer knows about a published member's script-side types,
// recorded as classes are registered, so the script API reference and the
// editor stubs are written from the same registry that scripts call into.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "lua/lua_api.h"

namespace tessera::lua {

class ScriptFunction;
class ScriptRef;
struct Table;
struct Value;
struct Pushed;

// One argument or result as scripts see it: a Lua type name ("string",
// "integer", "function", "any" …), or a published class resolved by `cls`.
struct TypeDoc {
  std::string lua = "any";
  std::type_index cls = typeid(void);  // a class type; its published name wins when it has one
  bool optional = false;               // nil allowed (or may be left out, for a trailing argument)
  bool array = false;                  // a sequence table of the above
};

struct MemberDoc {
  enum class Kind { Constructor, Method, Static, Property, StaticProperty, Raw };
  std::string name;
  Kind kind = Kind::Method;
  std::vector<TypeDoc> params;   // script arguments, self excluded
  std::vector<TypeDoc> results;  // empty: none
  bool writable = false;         // properties: assignable
  bool typed = true;             // false: a raw function whose arguments the binding does not declare
};

namespace doc_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsShared : std::false_type {};
template <class T>
struct IsShared<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};
template <class T>
struct IsSpan : std::false_type {};
template <class T, std::size_t N>
struct IsSpan<std::span<T, N>> : std::true_type {};

}  // namespace doc_detail

template <class P>
TypeDoc DescribeType() {
  using T = std::remove_cvref_t<P>;
  using namespace doc_detail;
  if constexpr (std::is_same_v<T, bool>) {
    return {"boolean"};
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return {"integer"};
  } else if constexpr (std::is_floating_point_v<T>) {
    return {"number"};
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                       std::is_same_v<T, const char*> || std::is_same_v<T, std::vector<uint8_t>> ||
                       IsSpan<T>::value) {
    return {"string"};
  } else if constexpr (std::is_same_v<T, ScriptFunction>) {
    return {"function"};
  } else if constexpr (std::is_same_v<T, Table>) {
    return {"table"};
  } else if constexpr (std::is_same_v<T, Value> || std::is_same_v<T, ScriptRef> || std::is_same_v<T, Pushed>) {
    return {"any"};
  } else if constexpr (IsOptional<T>::value) {
    TypeDoc inner = DescribeType<typename T::value_type>();
    inner.optional = true;
    return inner;
  } else if constexpr (IsVector<T>::value) {
    TypeDoc inner = DescribeType<typename T::value_type>();
    inner.array = true;
    return inner;
  } else if constexpr (IsShared<T>::value) {
    return {"table", typeid(typename T::element_type)};
  } else if constexpr (std::is_pointer_v<T> && std::is_class_v<std::remove_cv_t<std::remove_pointer_t<T>>>) {
    return {"table", typeid(std::remove_cv_t<std::remove_pointer_t<T>>), true};
  } else if constexpr (std::is_class_v<T>) {
    return {"table", typeid(T)};
  } else {
    return {};
  }
}

template <class P>
constexpr bool kTakesScriptArgument = !std::is_same_v<std::remove_cvref_t<P>, lua_State*>;

template <class P>
void AppendParam(std::vector<TypeDoc>& params) {
  if constexpr (kTakesScriptArgument<P>) params.push_back(DescribeType<P>());
}

template <class... P>
std::vector<TypeDoc> DescribeParams() {
  std::vector<TypeDoc> params;
  (AppendParam<P>(params), ...);
  return params;
}

template <class R>
std::vector<TypeDoc> DescribeResults() {
  using T = std::remove_cvref_t<R>;
  if constexpr (std::is_void_v<T>) {
    return {};
  } else if constexpr (doc_detail::IsTuple<T>::value) {
    return []<class... E>(std::tuple<E...>*) { return std::vector<TypeDoc>{DescribeType<E>()...}; }(
        static_cast<T*>(nullptr));
  } else if constexpr (std::is_same_v<T, Pushed>) {
    return {TypeDoc{"any"}};
  } else {
    return {DescribeType<T>()};
  }
}

}  // namespace tessera::lua
