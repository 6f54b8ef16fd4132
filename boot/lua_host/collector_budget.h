#pragma once
// The per-frame collector budget: with a budget set, the host runs the Lua
// collector in small steps at the end of each frame for at most that long,
// and holds it otherwise, so garbage is collected at a steady pace instead
// of in the frames whose allocations happen to trigger it. When the steps
// cannot keep up and the heap grows past twice its size after the last
// finished cycle, the collector runs on allocation again until the heap is
// back under it. No budget (the default): the collector runs as Lua's own.
//
// Main thread only.

namespace tessera {

namespace lua {
class LuaState;
}

class CollectorBudget {
 public:
  // The budget of the running engine, seconds per frame; 0 turns it off.
  static void SetBudget(double seconds);
  static double budget();

  // Runs this frame's steps; returns the seconds spent in the collector.
  double RunFrame(lua::LuaState& state);
  // Completed collection cycles since the budget was first used.
  int cycles() const { return cycles_; }
  // The longest single step so far, seconds. A step cannot be cut short:
  // the collector's atomic phase, which marks again what the scripts stored
  // into already marked tables, is one step however long it takes.
  double longestStep() const { return longestStep_; }

 private:
  bool holding_ = false;
  double cycleEndKb_ = 0;
  int cycles_ = 0;
  double longestStep_ = 0;
};

}  // namespace tessera
