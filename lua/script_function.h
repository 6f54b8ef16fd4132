#pragma once
// Script values held by framework objects, without the Lua C API.
//
// ScriptRef keeps one Lua value alive through a registry reference.
// ScriptFunction is a ScriptRef to a function that the framework calls back:
//
//   class TcpClient {
//     void SetCallback(lua::ScriptFunction fn) { callback_ = std::move(fn); }  // old one disposed
//     void Deliver(int code, std::span<const uint8_t> payload) { callback_.Call(code, payload); }
//     lua::ScriptFunction callback_;
//   };
//
// Ownership: the receiving object owns the reference. Dropping it (Dispose,
// destruction, move-assignment over it) queues the registry reference for
// release by LuaState::CollectReleasedRefs, so it may be dropped from any
// thread, and from inside its own call. Calls run on the main thread only.
// Once the LuaState is gone every call is a no-op that returns false.

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <variant>

#include "engine/core/object.h"

struct lua_State;

namespace tessera::lua {

namespace detail {
struct StateCore;

// The identity of an object in the object table: its most derived address.
template <class T>
const void* IdentityOf(const T* object) {
  if constexpr (std::is_polymorphic_v<T>) {
    return dynamic_cast<const void*>(object);
  } else {
    return object;
  }
}
}  // namespace detail

class ScriptRef;

// One argument of a call into a script: nil, boolean, number, string (or raw
// bytes, which travel as a Lua string), an engine object (non-owning handle),
// a framework object shared with the scripts (owning handle), an existing
// script value, or a custom pusher for binding code.
class ScriptArg {
 public:
  using Pusher = void (*)(lua_State* L, const void* context);

  struct Owned {
    std::shared_ptr<void> owner;
    void* object;
    std::type_index type;
    const void* key;
  };
  struct Custom {
    Pusher push;
    const void* context;
  };

  ScriptArg() = default;
  ScriptArg(std::nullptr_t) {}
  template <class B>
    requires std::same_as<B, bool>
  ScriptArg(B value) : value_(value) {}
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  ScriptArg(I value) : value_(static_cast<int64_t>(value)) {}
  template <std::floating_point F>
  ScriptArg(F value) : value_(static_cast<double>(value)) {}
  ScriptArg(const char* text) : value_(std::string_view(text)) {}
  ScriptArg(std::string_view text) : value_(text) {}
  ScriptArg(const std::string& text) : value_(std::string_view(text)) {}
  ScriptArg(std::span<const uint8_t> bytes)
      : value_(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) {}
  template <class T>
    requires std::derived_from<T, engine::Object>
  ScriptArg(T* object) : value_(static_cast<engine::Object*>(object)) {}
  template <class T>
    requires(!std::derived_from<T, engine::Object>)
  ScriptArg(const std::shared_ptr<T>& object)
      : value_(Owned{std::const_pointer_cast<std::remove_const_t<T>>(object),
                     const_cast<std::remove_const_t<T>*>(object.get()), typeid(std::remove_const_t<T>),
                     detail::IdentityOf(object.get())}) {}
  ScriptArg(const ScriptRef& ref) : value_(&ref) {}
  static ScriptArg FromPusher(Pusher push, const void* context) {
    ScriptArg arg;
    arg.value_ = Custom{push, context};
    return arg;
  }

  // Binding layer only: pushes the value onto L's stack.
  void Push(lua_State* L) const;

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string_view, engine::Object*, Owned,
               const ScriptRef*, Custom>
      value_;
};

// The first result of a script call, converted from its Lua type.
using ScriptValue = std::variant<std::monostate, bool, double, std::string>;

class ScriptRef {
 public:
  ScriptRef() = default;
  ScriptRef(ScriptRef&& other) noexcept;
  ScriptRef& operator=(ScriptRef&& other) noexcept;
  ScriptRef(const ScriptRef&) = delete;
  ScriptRef& operator=(const ScriptRef&) = delete;
  ~ScriptRef() { Dispose(); }

  // Binding layer: references the value at `index` of L's stack (nil gives an empty ref).
  static ScriptRef FromStack(lua_State* L, int index);

  // Queues the registry reference for release; the ref becomes empty.
  void Dispose();
  // True while it holds a reference on a state that is still open.
  bool valid() const;
  explicit operator bool() const { return valid(); }

  // Binding layer: pushes the value (nil when empty or the state is gone).
  void Push(lua_State* L) const;

 protected:
  ScriptRef(std::shared_ptr<detail::StateCore> core, int ref) : core_(std::move(core)), ref_(ref) {}
  std::shared_ptr<detail::StateCore> core_;
  int ref_ = -2;  // LUA_NOREF
};

class ScriptFunction : public ScriptRef {
 public:
  ScriptFunction() = default;
  ScriptFunction(ScriptFunction&&) noexcept = default;
  ScriptFunction& operator=(ScriptFunction&&) noexcept = default;

  // Binding layer: references the function at `index`; empty if it is not a function.
  static ScriptFunction FromStack(lua_State* L, int index);

  // Calls the function in protected mode with `args`, results dropped. A
  // script error is reported to the state's error sink with its traceback
  // and false is returned; nothing unwinds into the caller.
  template <class... Args>
  bool Call(const Args&... args) const {
    const ScriptArg list[] = {ScriptArg(args)..., ScriptArg()};
    return CallArgs(std::span<const ScriptArg>(list, sizeof...(Args)));
  }
  bool CallArgs(std::span<const ScriptArg> args) const;

  // As Call, but returns the first result (nullopt after an error or when
  // nothing is called). Results of another type read as the empty value.
  template <class... Args>
  std::optional<ScriptValue> Invoke(const Args&... args) const {
    const ScriptArg list[] = {ScriptArg(args)..., ScriptArg()};
    return InvokeArgs(std::span<const ScriptArg>(list, sizeof...(Args)));
  }
  std::optional<ScriptValue> InvokeArgs(std::span<const ScriptArg> args) const;

  // For the host: a script error becomes a LuaError exception instead of a
  // report. Does nothing when empty.
  template <class... Args>
  void CallOrThrow(const Args&... args) const {
    const ScriptArg list[] = {ScriptArg(args)..., ScriptArg()};
    CallOrThrowArgs(std::span<const ScriptArg>(list, sizeof...(Args)));
  }
  void CallOrThrowArgs(std::span<const ScriptArg> args) const;

 private:
  using ScriptRef::ScriptRef;
  enum class Mode { Report, Result, Throw };
  bool Run(std::span<const ScriptArg> args, Mode mode, ScriptValue* result) const;
};

}  // namespace tessera::lua
