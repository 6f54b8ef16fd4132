#pragma once
// The profiler behind --profile: samples the running scripts (LuaJIT's own
// sampling profiler, or an instruction-count hook on PUC Lua) and times the
// phases of the host's frame steps, then writes the time as folded stacks
// ("frame;script update;main.lua:update;game/tour.lua:step 1234", in
// microseconds), the input of the usual flame-graph tools, and a table of
// the functions with the most time. The time of a frame outside the host's
// phases (routines, asset loads, drawing and the other components) is
// counted as "engine". Main thread only; not together with the debugger.

#include <map>
#include <memory>
#include <string>

namespace tessera::lua {
class LuaState;
}

namespace tessera::debugger {

class ScriptProfiler {
 public:
  explicit ScriptProfiler(lua::LuaState& state);
  ~ScriptProfiler();
  ScriptProfiler(const ScriptProfiler&) = delete;
  ScriptProfiler& operator=(const ScriptProfiler&) = delete;

  // A frame has ended after `seconds` of wall time.
  void EndFrame(double seconds);
  bool WriteFolded(const std::string& path, std::string& error) const;
  // The functions with the most time of their own, with their total time.
  std::string Summary(std::size_t rows) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessera::debugger
