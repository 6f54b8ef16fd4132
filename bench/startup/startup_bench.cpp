// Time from start to the first frame: a fresh engine, the Lua host added to
// the scene's root object, and the first engine frame, which opens the Lua
// state, registers every binding, runs main.lua and calls its first update
// (BM_StartToFirstFrame; goal: under 10 ms). BM_RegisterBindings is the
// framework bindings' registration on a fresh state alone, BM_BareLuaState
// a plain state with the standard libraries, for scale.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "boot/bindings/framework_bindings.h"
#include "boot/lua_host/lua_main.h"
#include "engine/engine.h"
#include "lua/lua_api.h"
#include "lua/lua_state.h"

namespace {

namespace fs = std::filesystem;
using namespace tessera;

constexpr const char* kMain = R"(
  local frames = 0
  return { update = function(dt) frames = frames + 1 end })";

struct ScriptFolder {
  ScriptFolder() : path(fs::temp_directory_path() / ("tessera-startup-bench-" + std::to_string(::getpid()))) {
    fs::create_directories(path);
    std::ofstream(path / "main.lua") << kMain;
  }
  ~ScriptFolder() { fs::remove_all(path); }
  fs::path path;
};

void BM_StartToFirstFrame(benchmark::State& state) {
  const ScriptFolder folder;
  LuaMain::SetScriptFolder(folder.path.string());
  for (auto _ : state) {
    auto eng = std::make_unique<engine::Engine>();
    engine::SceneObject::Create("GameRoot")->AddComponent<LuaMain>();
    eng->Step(0.016f);
    state.PauseTiming();
    eng.reset();
    state.ResumeTiming();
  }
  state.SetLabel("engine + host + first frame");
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_RegisterBindings(benchmark::State& state) {
  for (auto _ : state) {
    auto lua = std::make_unique<lua::LuaState>();
    RegisterFrameworkBindings(*lua);
    state.PauseTiming();
    lua.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RegisterBindings)->Unit(benchmark::kMillisecond);

void BM_BareLuaState(benchmark::State& state) {
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    benchmark::DoNotOptimize(L);
    lua_close(L);
  }
}
BENCHMARK(BM_BareLuaState)->Unit(benchmark::kMillisecond);

}  // namespace
