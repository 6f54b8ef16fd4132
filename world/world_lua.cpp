/*
 * Sets up world scripting in two layers: component names go into the current engine's registry,
 * and classes go into the given Lua state. The registry is filled once per engine, while the
 * classes are published for each state passed in.
 */
#include "world/world_lua.h"

#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"
#include "world/world_components.h"

namespace tessera {

void RegisterMap2D(lua::LuaState& state);
void RegisterMap2DWalker(lua::LuaState& state);
void RegisterMap3D(lua::LuaState& state);

namespace {

// The walkers and the visibility watch take cameras and materials; publish
// the engine's classes for them when no earlier binding did.
void EnsureEngineClasses(lua::LuaState& state) {
  // Looked up by C++ type, so a class bound earlier keeps its own set of members.
  if (!state.classes().Find(typeid(engine::Camera))) {
    state.Class<engine::Camera>("engine.Camera")
        .Base<engine::Component>()
        .Property("orthographic", &engine::Camera::orthographic, &engine::Camera::set_orthographic)
        .Property("orthographicSize", &engine::Camera::orthographicSize, &engine::Camera::set_orthographicSize)
        .Property("aspect", &engine::Camera::aspect, &engine::Camera::set_aspect)
        .Method("WorldToViewportPoint", &engine::Camera::WorldToViewportPoint)
        .StaticProperty("main", [] { return engine::Camera::main(); });
  }
  if (!state.classes().Find(typeid(engine::Material))) {
    state.Class<engine::Material>("engine.Material")
        .Base<engine::Object>()
        .Method("SetColor", [](engine::Material& m, std::string name, engine::Color c) { m.SetColor(name, c); })
        .Method("GetColor", [](const engine::Material& m, std::string name) { return m.GetColor(name); });
  }
}

}  // namespace

void RegisterWorldBindings(lua::LuaState& state) {
  // With no current engine the classes are still published, but no component names are registered.
  if (engine::Engine* engine = engine::Engine::TryCurrent()) {
    // "Map2D" stands for the whole set, so a second Lua state on the same engine does not register
    // the names again.
    if (!engine->components().Has("Map2D")) RegisterWorldComponents(engine->components());
  }
  EnsureEngineClasses(state);
  RegisterMap2D(state);
  RegisterMap2DWalker(state);
  RegisterMap3D(state);
}

}  // namespace tessera
