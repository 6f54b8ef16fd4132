/*
 * Holds the scripts' one global event function in the engine's reset state, where setting a new
 * one replaces it for later events.
 */
#include "assets/global_event_hanlder.h"

#include "engine/render/reset_state.h"

namespace tessera {
namespace {

struct Global {
  lua::ScriptFunction luaGlobalCallback;
};
Global& State() { return engine::ResetState<Global>("global_event"); }

}  // namespace

void GlobalEventHanlder::SetCallback(lua::ScriptFunction callback) { State().luaGlobalCallback = std::move(callback); }

bool GlobalEventHanlder::HasCallback() { return State().luaGlobalCallback.valid(); }

// A null result makes Call return false without calling anything.
const lua::ScriptFunction* GlobalEventHanlder::Callback() {
  const auto& fn = State().luaGlobalCallback;
  return fn.valid() ? &fn : nullptr;
}

}  // namespace tessera
