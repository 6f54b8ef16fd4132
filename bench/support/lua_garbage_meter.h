#pragma once
// What a Lua-facing step leaves to the collector: runs the step once per
// benchmark iteration with the collector stopped and reports the Lua heap's
// growth per iteration ("lua_bytes") and the collector's time per iteration
// ("gc_ns"). Every kBatch iterations a full collection, outside the timed
// part, takes the garbage back, and a second one, with nothing to free,
// times marking the live heap alone. At the default pause (a cycle whenever
// the heap has doubled) a cycle comes once per live heap's worth of
// garbage, so the time charged is the sweep of the garbage plus one marking
// per live heap's worth of it; a step that leaves nothing costs nothing. The benchmark's
// own time is the step's cost without collector pauses.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "lua/lua_api.h"

namespace tessera::bench {

template <class Step>
void MeasureLuaGarbage(benchmark::State& state, lua_State* L, Step&& step) {
  constexpr int kBatch = 64;
  const auto heap = [L] { return lua_gc(L, LUA_GCCOUNT, 0) * 1024.0 + lua_gc(L, LUA_GCCOUNTB, 0); };
  double bytes = 0, live = 0, collecting = 0;
  const auto timedCollect = [&] {
    const auto began = std::chrono::steady_clock::now();
    lua_gc(L, LUA_GCCOLLECT, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    lua_gc(L, LUA_GCSTOP, 0);  // a full collection sets the collector going again
    return took.count();
  };
  const auto collect = [&] {
    const double before = heap();
    const double withGarbage = timedCollect();
    live = heap();
    const double marking = std::min(withGarbage, timedCollect());
    const double garbage = std::max(0.0, before - live);
    bytes += garbage;
    if (garbage > 0) collecting += (withGarbage - marking) + marking * garbage / live;
  };
  lua_gc(L, LUA_GCCOLLECT, 0);
  lua_gc(L, LUA_GCSTOP, 0);
  int pending = 0;
  for (auto _ : state) {
    step();
    if (++pending == kBatch) {
      state.PauseTiming();
      collect();
      pending = 0;
      state.ResumeTiming();
    }
  }
  collect();
  lua_gc(L, LUA_GCRESTART, 0);
  state.counters["lua_bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
  state.counters["gc_ns"] = benchmark::Counter(collecting * 1e9, benchmark::Counter::kAvgIterations);
  state.counters["live_KiB"] = live / 1024;
}

}  // namespace tessera::bench
