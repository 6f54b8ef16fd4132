/*
 * Keeps the scripts' event function in per-engine state, where the header's Call template fetches
 * it for each event.
 */
#include "assets/global_event_hanlder.h"

#include "engine/core/per_engine.h"

namespace tessera {
namespace {

struct Global {
  lua::ScriptFunction luaGlobalCallback;
};
Global& State() { return engine::PerEngine<Global>(); }

}  // namespace

void GlobalEventHanlder::SetCallback(lua::ScriptFunction callback) { State().luaGlobalCallback = std::move(callback); }

bool GlobalEventHanlder::HasCallback() { return State().luaGlobalCallback.valid(); }

// The pointer refers to the stored function itself, so SetCallback changes what it points to.
const lua::ScriptFunction* GlobalEventHanlder::Callback() {
  const auto& fn = State().luaGlobalCallback;
  return fn.valid() ? &fn : nullptr;
}

}  // namespace tessera
