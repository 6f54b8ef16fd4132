/*
 * Keeps the message handler at stack slot 1 and one value per listed function above it, so
 * function `i` sits at slot 2 + i. The constructor pushes them, each call copies one to the top,
 * and the destructor takes them out again.
 */
#include "lua/frame_functions.h"

#include <stdexcept>
#include <string>

#include "lua/lua_api.h"
#include "lua/lua_error.h"
#include "lua/lua_state.h"
#include "lua/script_function.h"
#include "lua/state_core.h"

namespace tessera::lua {
namespace {

constexpr int kHandlerSlot = 1;  // the functions follow it

[[noreturn]] void ThrowCallError(detail::StateCore& core, lua_State* L) {
  std::string message, traceback;
  detail::TakeCallError(core, L, message, traceback);
  throw LuaError(message, std::move(traceback));
}

}  // namespace

FrameFunctions::FrameFunctions(LuaState& state, std::initializer_list<const ScriptFunction*> functions)
    : core_(state.core()) {
  lua_State* L = state.L();
  if (lua_gettop(L) != 0) throw std::logic_error("FrameFunctions: the state's stack is not empty");
  if (!lua_checkstack(L, int(functions.size()) + 1)) throw std::bad_alloc();
  detail::PushMessageHandler(*core_, L);
  for (const ScriptFunction* fn : functions) {
    const bool present = fn != nullptr && fn->valid();
    if (present) {
      fn->Push(L);
    } else {
      // A nil holds the place so later indexes stay true: in {&a, nullptr, &b}, b is still
      // function 2, at slot 4.
      lua_pushnil(L);
    }
    present_.push_back(present);
  }
}

FrameFunctions::~FrameFunctions() {
  if (!core_ || core_->L == nullptr) return;
  lua_State* L = core_->L;
  // Runs once more than there are functions, for the handler; removing slot 1 shifts the rest down
  // into it.
  for (size_t i = 0; i <= present_.size(); ++i) lua_remove(L, kHandlerSlot);
}

void FrameFunctions::CallOrThrow(size_t i, double argument) const {
  if (!has(i) || core_->L == nullptr) return;
  lua_State* L = core_->L;
  lua_pushvalue(L, kHandlerSlot + 1 + int(i));
  lua_pushnumber(L, argument);
  core_->lastTraceback.clear();
  if (lua_pcall(L, 1, 0, kHandlerSlot) != 0) ThrowCallError(*core_, L);
}

}  // namespace tessera::lua
