/*
 * Runs the engine registrations in dependency order, so that engine.Object is published before the
 * classes that build on it.
 */
#include "lua/engine_bindings/engine_bindings.h"

namespace tessera::lua {

void RegisterEngineBindings(LuaState& state) {
  RegisterEngineValues(state);
  RegisterObject(state);
  RegisterSceneObject(state);
  RegisterComponent(state);
  RegisterTransform(state);
  RegisterTime(state);
  RegisterApplication(state);
  RegisterPlayerPrefs(state);
}

}  // namespace tessera::lua
