// Whole engine frames of a host whose script does a frame's worth of game
// logic (calls, table reads and writes, a little garbage), without and with
// the profiler behind --profile sampling at its default rate, in the same
// binary. The gap between the two is the profiler's cost per frame.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "boot/lua_host/lua_main.h"
#include "debugger/script_profiler.h"
#include "engine/engine.h"
#include "lua/lua_state.h"

namespace {

namespace fs = std::filesystem;
using namespace tessera;

constexpr const char* kScript = R"(
  local units = {}
  for i = 1, 500 do units[i] = {x = i, y = -i, hp = 100} end
  local function move(u, dt) u.x = u.x + dt * 3; u.y = u.y - dt * 2 end
  local function hurt(u) if u.hp > 0 then u.hp = u.hp - 1 else u.hp = 100 end end
  return {
    update = function(dt)
      for round = 1, 20 do
        for i = 1, #units do move(units[i], dt); hurt(units[i]) end
      end
      local label = string.format("%d units", #units)
    end,
  })";

void RunFrames(benchmark::State& state, bool profiled) {
  const fs::path folder = fs::temp_directory_path() / "tessera-profiler-bench";
  fs::create_directories(folder);
  std::ofstream(folder / "main.lua") << kScript;
  {
    engine::Engine eng;
    std::unique_ptr<debugger::ScriptProfiler> profiler;
    if (profiled) {
      LuaMain::SetStateOpenedHook(
          [&profiler](lua::LuaState& s) { profiler = std::make_unique<debugger::ScriptProfiler>(s); });
    }
    LuaMain::SetScriptFolder(folder.string());
    engine::SceneObject::Create("GameRoot")->AddComponent<LuaMain>();
    eng.Step(1 / 60.0f);
    for (auto _ : state) {
      eng.Step(1 / 60.0f);
      if (profiler) profiler->EndFrame(1 / 60.0);
    }
    profiler.reset();
  }
  fs::remove_all(folder);
}

void BM_ScriptFrames(benchmark::State& state) { RunFrames(state, false); }
void BM_ScriptFramesProfiled(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_ScriptFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptFramesProfiled)->Unit(benchmark::kMicrosecond);

}  // namespace
