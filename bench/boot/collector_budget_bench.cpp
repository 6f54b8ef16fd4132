// A garbage-heavy script for 3,000 frames through the whole engine frame,
// with the collector left to Lua (budget 0) and with per-frame collector
// budgets (microseconds, the benchmark's argument), in the same binary.
// Reported per run: the median, 99th-percentile and worst frame, the worst
// over the median, and the largest Lua heap seen; the same spread in the
// thread's CPU time (on a busy machine the worst wall-clock frames are the
// ones the thread was descheduled in, which no collector pacing helps); and
// the time the budgeted steps took, in the median frame and at most, and the
// longest single step, which shows whether one step overran the budget.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "boot/lua_host/collector_budget.h"
#include "boot/lua_host/lua_main.h"
#include "engine/engine.h"
#include "lua/lua_api.h"
#include "lua/lua_state.h"

namespace {

namespace fs = std::filesystem;
using namespace tessera;
using Clock = std::chrono::steady_clock;

// A live world of 20,000 small records, a tenth of it replaced every frame,
// plus short-lived strings and tables: the shape of a busy game scene.
constexpr const char* kScript = R"(
  local world, next = {}, 1
  for i = 1, 20000 do world[i] = {id = i, x = i * 0.5, name = "unit" .. i} end
  return {
    update = function(dt)
      for k = 1, 2000 do
        world[next] = {id = next, x = next * dt, name = "unit" .. next, tags = {"a", "b"}}
        next = next % 20000 + 1
      end
      local text = {}
      for k = 1, 200 do text[#text + 1] = string.format("%d:%f", k, dt) end
      local joined = table.concat(text, ",")
    end,
  })";

constexpr int kFrames = 3000;

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Spread {
  double median, p99, worst;
};

Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values[values.size() * 99 / 100], values.back()};
}

void BM_GarbageFrames(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / "tessera-collector-bench";
  fs::create_directories(folder);
  std::ofstream(folder / "main.lua") << kScript;
  std::vector<double> frames, cpu, collector;
  double peakKb = 0, longestStepMs = 0;
  for (auto _ : state) {
    engine::Engine eng;
    LuaMain::SetScriptFolder(folder.string());
    auto* host = engine::SceneObject::Create("GameRoot")->AddComponent<LuaMain>();
    CollectorBudget::SetBudget(static_cast<double>(state.range(0)) / 1e6);
    eng.Step(1 / 60.0f);
    frames.clear();
    cpu.clear();
    collector.clear();
    for (int i = 0; i < kFrames; ++i) {
      const auto start = Clock::now();
      const double cpuStart = ThreadCpuMs();
      eng.Step(1 / 60.0f);
      cpu.push_back(ThreadCpuMs() - cpuStart);
      frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      collector.push_back(host->collectorSeconds() * 1e3);
      peakKb = std::max(peakKb, static_cast<double>(lua_gc(host->luaState()->L(), LUA_GCCOUNT, 0)));
    }
    longestStepMs = host->collectorBudget().longestStep() * 1e3;
  }
  const Spread wall = SpreadOf(frames), cpuSpread = SpreadOf(cpu), steps = SpreadOf(collector);
  state.counters["median_ms"] = wall.median;
  state.counters["p99_ms"] = wall.p99;
  state.counters["worst_ms"] = wall.worst;
  state.counters["worst_over_median"] = wall.worst / wall.median;
  state.counters["cpu_median_ms"] = cpuSpread.median;
  state.counters["cpu_p99_ms"] = cpuSpread.p99;
  state.counters["cpu_worst_ms"] = cpuSpread.worst;
  state.counters["cpu_worst_over_median"] = cpuSpread.worst / cpuSpread.median;
  state.counters["steps_median_ms"] = steps.median;
  state.counters["steps_worst_ms"] = steps.worst;
  state.counters["longest_step_ms"] = longestStepMs;
  state.counters["peak_heap_MB"] = peakKb / 1024;
  fs::remove_all(folder);
}
BENCHMARK(BM_GarbageFrames)->Arg(0)->Arg(1000)->Arg(2000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
