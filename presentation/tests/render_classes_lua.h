#pragma once
// For script-level tests: the engine's render classes that scripts hand to
// the presentation and world bindings (materials, renderers, cameras), as
// bare published classes when the engine bindings do not publish them.

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "lua/engine_bindings/engine_bindings.h"
#include "lua/lua_binding.h"

namespace tessera::testing {

inline void PublishRenderClasses(lua::LuaState& state) {
  lua::RegisterEngineBindings(state);
  if (!state.classes().Find(typeid(engine::Material))) {
    state.Class<engine::Material>("engine.Material").Base<engine::Object>();
  }
  if (!state.classes().Find(typeid(engine::Renderer))) {
    state.Class<engine::Renderer>("engine.Renderer").Base<engine::Component>();
  }
  if (!state.classes().Find(typeid(engine::Camera))) {
    state.Class<engine::Camera>("engine.Camera").Base<engine::Component>();
  }
}

// Sets global `name` to an engine object's handle.
template <class T>
void SetGlobal(lua::LuaState& state, const char* name, T* object) {
  lua::Push(state.L(), object);
  lua_setglobal(state.L(), name);
}

}  // namespace tessera::testing
