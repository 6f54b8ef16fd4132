#pragma once
// The Lua host: the component that owns the process's only Lua state, runs
// the script `main`, and drives the game once per frame. The launcher adds
// it by type name to the "GameRoot" object; the player's development mode
// adds it directly over a folder of loose scripts.

#include <functional>
#include <memory>
#include <string>

#include "boot/lua_host/script_error_log.h"
#include "boot/lua_host/collector_budget.h"
#include "engine/scene/component.h"

namespace tessera {

class ScriptTrial;

namespace lua {
class LuaState;
class ScriptFunction;
class FrameFunctions;
class ScriptReader;
}  // namespace lua

class LuaMain : public engine::Component {
 public:
  LuaMain();
  ~LuaMain() override;

  // The running host, or nullptr.
  static LuaMain* Instance();
  lua::LuaState* luaState() const { return luaState_.get(); }
  bool initDone() const { return initDone_; }
  // This frame's time in the script's update and lateupdate (measured only
  // while TimeScriptCalls is on), and in the collector's budgeted steps, in
  // seconds.
  double scriptSeconds() const { return scriptSeconds_; }
  // Measures scriptSeconds() from now on (frame statistics); until the engine ends.
  static void TimeScriptCalls(bool on);
  double collectorSeconds() const { return collectorSeconds_; }
  const CollectorBudget& collectorBudget() const { return collector_; }
  // Why the creation step stopped (for example, no `main`); empty after a good start.
  const std::string& startError() const { return startError_; }
  // `start` raised an error: the game's frame logic never runs.
  bool startFailed() const { return startFailed_; }
  // Script errors raised since the engine started, repeats included, in
  // every host (`main`, `start`, the frame functions, script callbacks).
  static int ScriptErrorCount();
  // A script error met outside the host's own calls (a module that failed
  // to reload), counted with the others.
  static void CountScriptError();
  // The `update` and `lateupdate` the host calls each frame: main's at
  // start, a reloaded main's afterwards. The state's stack must be empty.
  void ReplaceFrameFunctions(lua::ScriptFunction update, lua::ScriptFunction lateupdate);

  // Development mode: read loose scripts from `folder` instead of the
  // script package. Applies to hosts created afterwards; empty restores the
  // package reader.
  static void SetScriptFolder(std::string folder);
  // Called with the state of hosts created afterwards once it is open and
  // before `main` runs (a debugger attaching); until the engine ends.
  static void SetStateOpenedHook(std::function<void(lua::LuaState&)> hook);
  // Told when the frame steps enter (true) and leave (false) each of their
  // phases ("script update", "HUD", ...): a profiler's view of the frame.
  using PhaseObserver = std::function<void(const char* phase, bool entering)>;
  static void SetPhaseObserver(PhaseObserver observer);

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

 private:
  void CreateServices();
  void OpenState();
  void RunMain();
  void ReportScriptError(std::string_view message, std::string_view traceback);
  void StartFailed();

  std::unique_ptr<lua::LuaState> luaState_;
  std::unique_ptr<lua::ScriptFunction> luaStart_;
  std::unique_ptr<lua::ScriptFunction> luaUpdate_;
  std::unique_ptr<lua::ScriptFunction> luaLateUpdate_;
  std::unique_ptr<lua::FrameFunctions> frame_;  // update and lateupdate, ready to call
  bool initDone_ = false;
  bool startFailed_ = false;
  std::string startError_;
  CollectorBudget collector_;
  double scriptSeconds_ = 0;
  double collectorSeconds_ = 0;
  ScriptErrorLog scriptErrors_;
  std::unique_ptr<ScriptTrial> trial_;  // the script package's, when it runs from one
};

// `CodeHandler.Run`: the hook where generated start-up code goes; it does nothing.
class CodeHandler {
 public:
  static void Run() {}
};

}  // namespace tessera
