#pragma once
// GameEventHandler: application-wide notifications for the scripts — every
// click on any interface object (with the clicked object), application
// pause (true on pause) and focus changes. One instance, on a persistent
// scene object named "GameEventHandler", made by the Lua host at start.
//
// Callbacks are script functions owned by the instance; setting one
// releases the previous one. A script error inside a callback is reported
// by the binding layer and the handler keeps working. Main thread only.

#include "engine/scene/scene_object.h"
#include "lua/script_function.h"

namespace tessera {

class GameEventHandler : public engine::Component {
 public:
  static constexpr const char* OBJECT_NAME = "GameEventHandler";

  // The instance, or null before CreateInstance (and after its object went).
  static GameEventHandler* Instance();
  // Makes the instance; a second call logs "GameEventHandler.Instance
  // already exist" to the engine log as an error and changes nothing.
  static void CreateInstance();

  void SetClickCallback(lua::ScriptFunction callback) { luaOnClick = std::move(callback); }
  void SetApplicationPauseCallback(lua::ScriptFunction callback) { luaApplicationPause = std::move(callback); }
  void SetApplicationFocusCallback(lua::ScriptFunction callback) { luaApplicationFocus = std::move(callback); }

  // A click anywhere in the interface (the toolkit's global click
  // notification, received while the component is enabled).
  void OnGlobalClick(engine::SceneObject* clicked);

  void OnEnable() override;
  void OnDisable() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationFocus(bool focused) override;
  void OnDestroy() override;

  lua::ScriptFunction luaOnClick;
  lua::ScriptFunction luaApplicationPause;
  lua::ScriptFunction luaApplicationFocus;

 private:
  uint64_t clickListener_ = 0;
};

}  // namespace tessera
