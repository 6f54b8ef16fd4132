#include "boot/lua_host/collector_budget.h"

#include <algorithm>
#include <chrono>

#include "engine/core/per_engine.h"
#include "lua/lua_api.h"
#include "lua/lua_state.h"

namespace tessera {
namespace {

struct CollectorBudgetSetting {
  double seconds = 0;
};

// The heap the collector may reach while held: this much beyond twice the
// heap after a cycle, so a small heap is not collected on every allocation.
constexpr double kHeadroomKb = 1024;

double HeapKb(lua_State* L) { return lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0; }

}  // namespace

void CollectorBudget::SetBudget(double seconds) {
  engine::PerEngine<CollectorBudgetSetting>().seconds = std::max(0.0, seconds);
}

double CollectorBudget::budget() { return engine::PerEngine<CollectorBudgetSetting>().seconds; }

double CollectorBudget::RunFrame(lua::LuaState& state) {
  lua_State* L = state.L();
  const double seconds = budget();
  if (seconds <= 0) {
    if (holding_) lua_gc(L, LUA_GCRESTART, 0);
    holding_ = false;
    return 0;
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  if (cycleEndKb_ == 0) cycleEndKb_ = HeapKb(L);
  // One basic step each (a step size of 0), so the budget is met closely.
  for (auto before = start; before < end;) {
    const bool cycleDone = lua_gc(L, LUA_GCSTEP, 0) != 0;
    const auto after = Clock::now();
    longestStep_ = std::max(longestStep_, std::chrono::duration<double>(after - before).count());
    before = after;
    if (cycleDone) {
      ++cycles_;
      cycleEndKb_ = HeapKb(L);
      break;
    }
  }
  // A step re-arms the collector's trigger: hold it again, unless the heap
  // has outgrown what the steps keep up with.
  if (HeapKb(L) < 2 * cycleEndKb_ + kHeadroomKb) {
    lua_gc(L, LUA_GCSTOP, 0);
    holding_ = true;
  } else {
    lua_gc(L, LUA_GCRESTART, 0);
    holding_ = false;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace tessera
