/*
 * Carries values and calls from C++ into Lua. ScriptArg pushes one C++ value, ScriptRef holds a
 * value in the Lua registry through a shared core, and ScriptFunction calls a function held the
 * same way. Its three call forms share Run, which pushes a message handler, the function and the
 * arguments, then restores the stack, and differ in how a script error comes back: reported, as an
 * empty optional, or thrown.
 */
#include "lua/script_function.h"

#include <stdexcept>
#include <utility>

#include "lua/callback_holder.h"
#include "lua/lua_state.h"
#include "lua/stack_guard.h"
#include "lua/state_core.h"

namespace tessera::lua {

// Pushes one value for whichever alternative is held. Integers become lua_Number, so with the
// usual double 2^53 + 1 arrives as 2^53. Object alternatives throw std::logic_error when their
// class is not registered.
void ScriptArg::Push(lua_State* L) const {
  struct Visitor {
    lua_State* L;
    void operator()(std::monostate) const { lua_pushnil(L); }
    void operator()(bool value) const { lua_pushboolean(L, value); }
    void operator()(int64_t value) const { lua_pushnumber(L, static_cast<lua_Number>(value)); }
    void operator()(double value) const { lua_pushnumber(L, value); }
    void operator()(std::string_view text) const { lua_pushlstring(L, text.data(), text.size()); }
    void operator()(engine::Object* object) const { LuaState::From(L).objects().PushEngineObject(L, object); }
    void operator()(const Owned& owned) const {
      LuaState& state = LuaState::From(L);
      const ClassInfo* cls = state.classes().Find(owned.type);
      if (cls == nullptr) throw std::logic_error(std::string("no script class registered for ") + owned.type.name());
      state.objects().PushOwned(L, owned.owner, owned.object, cls, owned.key);
    }
    void operator()(const ScriptRef* ref) const { ref->Push(L); }
    void operator()(const Custom& custom) const { custom.push(L, custom.context); }
  };
  std::visit(Visitor{L}, value_);
}

// The source is left with LUA_NOREF, so its own Dispose does not queue the reference a second
// time.
ScriptRef::ScriptRef(ScriptRef&& other) noexcept
    : core_(std::move(other.core_)), ref_(std::exchange(other.ref_, LUA_NOREF)) {}

ScriptRef& ScriptRef::operator=(ScriptRef&& other) noexcept {
  // On self-assignment Dispose would give up the reference before it could be moved.
  if (this != &other) {
    Dispose();
    core_ = std::move(other.core_);
    ref_ = std::exchange(other.ref_, LUA_NOREF);
  }
  return *this;
}

ScriptRef ScriptRef::FromStack(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return {};
  LuaState& state = LuaState::From(L);
  // luaL_ref pops what it stores, so a copy is pushed and the caller's value stays in place.
  lua_pushvalue(L, index);
  return ScriptRef(state.core(), luaL_ref(L, LUA_REGISTRYINDEX));
}

// Queues the reference on the core instead of freeing it here. LUA_NOREF and LUA_REFNIL name no
// registry slot of their own and are skipped. Calling it again does nothing.
void ScriptRef::Dispose() {
  if (core_ && ref_ != LUA_NOREF && ref_ != LUA_REFNIL) core_->QueueRelease(ref_);
  core_.reset();
  ref_ = LUA_NOREF;
}

// A core can be held while its L is null; the reference then counts as empty, and Push gives nil
// without touching the registry.
bool ScriptRef::valid() const { return core_ && core_->L != nullptr && ref_ != LUA_NOREF; }

void ScriptRef::Push(lua_State* L) const {
  if (valid()) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  } else {
    lua_pushnil(L);
  }
}

// Anything but a function gives an empty ScriptFunction, whose calls do nothing and fail.
ScriptFunction ScriptFunction::FromStack(lua_State* L, int index) {
  if (!lua_isfunction(L, index)) return {};
  LuaState& state = LuaState::From(L);
  lua_pushvalue(L, index);
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  state.core()->NoteHolder(ref, DescribeCaller(L, state));
  return ScriptFunction(state.core(), ref);
}

// Returns true when the call succeeded. An empty function or a stack that cannot grow returns
// false in each mode, without throwing or reporting.
bool ScriptFunction::Run(std::span<const ScriptArg> args, Mode mode, ScriptValue* result) const {
  if (!valid()) return false;
  // The call may drop this very reference (and its owner): only locals are
  // used once the function is on the stack. The core itself stays alive:
  // the LuaState running this call holds it until it is closed.
  detail::StateCore* const core = core_.get();
  lua_State* L = core->L;
  TESSERA_LUA_STACK_CHECK(L, 0);
  const int base = lua_gettop(L);
  // Room for the arguments plus the handler, the function and some working space. With base 5 and
  // two arguments, the handler sits at 6, the function at 7 and the arguments at 8 and 9.
  if (!lua_checkstack(L, static_cast<int>(args.size()) + 4)) return false;
  detail::PushMessageHandler(*core, L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
  try {
    for (const ScriptArg& arg : args) arg.Push(L);
  } catch (const std::exception&) {
    // Removes the handler, the function and the arguments pushed so far before the exception
    // leaves.
    lua_settop(L, base);
    throw;
  }
  std::string message, traceback;
  const bool ok = detail::CallWithHandlerAt(*core, L, base + 1, static_cast<int>(args.size()),
                                            mode == Mode::Result ? 1 : 0, message, traceback);
  if (ok) {
    if (mode == Mode::Result && result != nullptr) {
      // Switching on the actual type keeps a number a number, where lua_tolstring would convert
      // it. Strings are copied before lua_settop, after which Lua may collect them.
      switch (lua_type(L, -1)) {
        case LUA_TBOOLEAN: *result = lua_toboolean(L, -1) != 0; break;
        case LUA_TNUMBER: *result = static_cast<double>(lua_tonumber(L, -1)); break;
        case LUA_TSTRING: {
          size_t length = 0;
          const char* text = lua_tolstring(L, -1, &length);
          *result = std::string(text, length);
          break;
        }
        // Nil, tables, functions and other types all read as monostate, which still counts as a
        // successful call.
        default: *result = std::monostate{}; break;
      }
    }
    lua_settop(L, base);
    return true;
  }
  // The stack is restored before the throw or the sink, so both run with it balanced.
  lua_settop(L, base);
  if (mode == Mode::Throw) throw LuaError(message, std::move(traceback));
  if (core->errorSink) core->errorSink(message, traceback);
  return false;
}

bool ScriptFunction::CallArgs(std::span<const ScriptArg> args) const { return Run(args, Mode::Report, nullptr); }

// Empty means the call failed; a function that returned nothing gives an engaged optional holding
// monostate.
std::optional<ScriptValue> ScriptFunction::InvokeArgs(std::span<const ScriptArg> args) const {
  ScriptValue value;
  if (!Run(args, Mode::Result, &value)) return std::nullopt;
  return value;
}

void ScriptFunction::CallOrThrowArgs(std::span<const ScriptArg> args) const { Run(args, Mode::Throw, nullptr); }

}  // namespace tessera::lua
