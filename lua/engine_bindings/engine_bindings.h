#pragma once
// The engine classes scripts use to build scenes, published in the `engine`
// table: Object, SceneObject, Component, Transform, the value types Vector2,
// Vector3 and Color, Time, Application, RuntimePlatform and PlayerPrefs.
//
//   local hero = engine.SceneObject.New("Hero")
//   hero.transform.localPosition = engine.Vector3.New(1, 2, 0)
//   local walker = hero:AddComponent("Map2DWalker")   -- its script class when published
//
// Subsystems that publish components of their own register them with a
// Base<engine::Component>() (or a derived engine class) after these.

#include "lua/lua_state.h"

namespace tessera::lua {

// Everything below, in dependency order.
void RegisterEngineBindings(LuaState& state);

void RegisterEngineValues(LuaState& state);   // Vector2, Vector3, Color
void RegisterObject(LuaState& state);         // engine.Object
void RegisterSceneObject(LuaState& state);    // engine.SceneObject
void RegisterComponent(LuaState& state);      // engine.Component
void RegisterTransform(LuaState& state);      // engine.Transform
void RegisterTime(LuaState& state);           // engine.Time
void RegisterApplication(LuaState& state);    // engine.Application, engine.RuntimePlatform
void RegisterPlayerPrefs(LuaState& state);    // engine.PlayerPrefs

}  // namespace tessera::lua
