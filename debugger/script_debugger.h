#pragma once
// The script side of the debugger: line and conditional breakpoints, break on
// script errors, stepping across calls and coroutines, and a view of a
// stopped script (call stack, locals, upvalues, globals, tables, published
// native objects, expressions evaluated in a frame). A stopped coroutine's
// stack goes on with the frames of the threads that resumed it.
//
// While a script is stopped, the stop handler runs inside the script's own
// call: it answers questions through the accessors below and returns after
// one of the resume calls. Main thread only; one debugger per process.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessera::lua {
class LuaState;
}

namespace tessera::debugger {

struct Breakpoint {
  int line = 0;
  std::string condition;  // a Lua expression; empty: always
};

struct StackFrameInfo {
  int id = 0;
  std::string name;
  std::string chunk;  // the chunk's name without its marker ("game/tour.lua"); empty for native frames
  int line = 0;
};

struct ScopeInfo {
  std::string name;  // "Locals", "Upvalues", "Globals"
  int reference = 0;
};

struct VariableInfo {
  std::string name;
  std::string value;
  std::string type;
  int reference = 0;  // > 0: expandable through Variables()
};

enum class StopReason { Breakpoint, Step, Pause, Error };

class ScriptDebugger {
 public:
  // `onStop` gets the reason and, for errors, the message.
  using StopHandler = std::function<void(StopReason reason, const std::string& text)>;

  ScriptDebugger(lua::LuaState& state, StopHandler onStop);
  ~ScriptDebugger();
  ScriptDebugger(const ScriptDebugger&) = delete;
  ScriptDebugger& operator=(const ScriptDebugger&) = delete;

  // Replaces the breakpoints of one source file. `path` may be an editor's
  // absolute path: it matches the chunk whose name it ends with.
  void SetBreakpoints(const std::string& path, std::vector<Breakpoint> breakpoints);
  void SetBreakOnErrors(bool on);

  bool stopped() const;
  void Continue();
  void StepOver();
  void StepIn();
  void StepOut();
  // Stops at the next line any script runs.
  void Pause();

  // Accessors for a stopped script.
  std::vector<StackFrameInfo> StackTrace() const;
  std::vector<ScopeInfo> Scopes(int frameId);
  std::vector<VariableInfo> Variables(int reference);
  // Evaluates an expression (or runs a statement) with the frame's locals
  // and upvalues in sight; frameId 0 or a running script: globals only.
  // False with the error message in `result.value`.
  // Assignments to the frame's locals and upvalues reach the frame.
  bool Evaluate(const std::string& expression, int frameId, VariableInfo& result);
  // Sets the variable of that name in an expandable container (a scope,
  // table or native object) to the value of `expression`, evaluated in the
  // container's frame (or the top one); the new value in `result`.
  bool SetVariable(int reference, const std::string& name, const std::string& expression, VariableInfo& result);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessera::debugger
