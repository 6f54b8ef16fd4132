#pragma once
// The script functions a host calls every frame, kept where a call costs a
// push and a protected call: the traceback message handler and the
// functions sit at the bottom of the state's main stack for as long as this
// object lives, below anything a call pushes and pops. Everything else that
// runs on the state works relative to the top of the stack and never sees
// them.
//
//   FrameFunctions frame(state, {&update, &lateupdate});
//   frame.CallOrThrow(0, dt);  // update(dt)
//
// Main thread only. Destroy it before the state.

#include <initializer_list>
#include <memory>
#include <vector>

namespace tessera::lua {

class LuaState;
class ScriptFunction;
namespace detail {
struct StateCore;
}

class FrameFunctions {
 public:
  FrameFunctions() = default;
  // Pins the handler and each function (an empty one stays empty). The
  // state's stack must be empty.
  FrameFunctions(LuaState& state, std::initializer_list<const ScriptFunction*> functions);
  ~FrameFunctions();
  FrameFunctions(const FrameFunctions&) = delete;
  FrameFunctions& operator=(const FrameFunctions&) = delete;

  bool has(size_t i) const { return i < present_.size() && present_[i]; }
  // Calls function `i` with one number. A script error becomes a LuaError
  // with its traceback; an empty function does nothing.
  void CallOrThrow(size_t i, double argument) const;

 private:
  std::shared_ptr<detail::StateCore> core_;
  std::vector<bool> present_;
};

}  // namespace tessera::lua
