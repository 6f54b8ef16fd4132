#pragma once
// An editor's debugging session: speaks the Debug Adapter Protocol over a
// DapChannel and drives a ScriptDebugger on the game's Lua state.
//
//   auto session = DapSession(std::move(channel), {.idle = pumpWindow});
//   session.WaitForEditor();          // until the editor's configurationDone
//   host opens its state -> session.Attach(state);
//   every frame -> session.Poll();
//
// While a script is stopped the session waits for the editor's requests
// inside the script's call, running `idle` between waits so that a window
// stays responsive. When the editor leaves, the game runs on without its
// breakpoints, and on a listening channel the next editor may attach.
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debugger/dap_channel.h"
#include "debugger/script_debugger.h"

namespace tessera::lua {
class LuaState;
}

namespace tessera::debugger {

class DapSession {
 public:
  struct Options {
    std::function<void()> idle;  // between waits while the game is held
    std::string sourceRoot;      // where chunk names are found as files (editor paths)
  };

  DapSession(std::unique_ptr<DapChannel> channel, Options options);
  ~DapSession();

  // Holds the game until the editor has attached and sent its configuration
  // (breakpoints first); false when the editor went away instead.
  bool WaitForEditor();
  void Attach(lua::LuaState& state);
  void Poll();

 private:
  void Handle(const std::string& message);
  void OnStop(StopReason reason, const std::string& text);
  void ForgetEditor();
  void EditorLeft();
  void Send(const std::string& body);
  void Event(const std::string& event, const std::string& bodyJson);
  std::string PathOf(const std::string& chunk) const;

  std::unique_ptr<DapChannel> channel_;
  Options options_;
  std::unique_ptr<ScriptDebugger> debugger_;
  std::map<std::string, std::vector<Breakpoint>> breakpoints_;
  bool breakOnErrors_ = false;
  bool configured_ = false;
  bool pauseRequested_ = false;
  bool editorGone_ = false;  // and no other can come
  int sequence_ = 0;
};

}  // namespace tessera::debugger
