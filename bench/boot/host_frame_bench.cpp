// The host's frame and late-frame steps (pumping the services, then calling
// the script's update and lateupdate) against a bare lua_pcall of the same
// two functions on a plain state, in the same binary.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "bench/support/lua_garbage_meter.h"
#include "boot/lua_host/lua_main.h"
#include "engine/engine.h"
#include "lua/lua_api.h"
#include "lua/lua_state.h"
#include "lua/script_function.h"

namespace {

namespace fs = std::filesystem;
using namespace tessera;

constexpr const char* kScript = R"(
  local n, m = 0, 0
  return {
    update = function(dt) n = n + dt end,
    lateupdate = function(dt) m = m + dt end,
  })";

void BM_BarePcall(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_loadstring(L, kScript);
  lua_call(L, 0, 1);
  lua_getfield(L, -1, "update");
  int update = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_getfield(L, -1, "lateupdate");
  int late = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, update);
    lua_pushnumber(L, 0.016);
    if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, late);
    lua_pushnumber(L, 0.016);
    if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
  }
  lua_close(L);
}
BENCHMARK(BM_BarePcall);

// The same with a traceback message handler, which the host needs to log
// where a script error came from.
int Traceback(lua_State* L) {
#if defined(TESSERA_PUC_LUA)  // PUC Lua 5.1 has no luaL_traceback
  lua_getglobal(L, "debug");
  lua_getfield(L, -1, "traceback");
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 2);
  lua_call(L, 2, 1);
#else
  luaL_traceback(L, L, lua_tostring(L, 1), 1);
#endif
  return 1;
}

void BM_BarePcallWithTraceback(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_pushcfunction(L, Traceback);
  int handler = luaL_ref(L, LUA_REGISTRYINDEX);
  luaL_loadstring(L, kScript);
  lua_call(L, 0, 1);
  lua_getfield(L, -1, "update");
  int update = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_getfield(L, -1, "lateupdate");
  int late = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pop(L, 1);
  for (auto _ : state) {
    for (int fn : {update, late}) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
      lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
      lua_pushnumber(L, 0.016);
      if (lua_pcall(L, 1, 0, -3) != 0) lua_pop(L, 1);
      lua_pop(L, 1);
    }
  }
  lua_close(L);
}
BENCHMARK(BM_BarePcallWithTraceback);

// For attribution: the host's script-call path alone (ScriptFunction with
// its traceback handler, on a full LuaState) calling the same two functions,
// with no services pumped. The gap to BM_BarePcall is the cost of the call
// path; the gap from here to BM_HostFrameStep is the cost of the services.
void BM_ScriptFunctionCalls(benchmark::State& state) {
  lua::LuaState lua;
  lua.DoString(kScript, "=main");
  lua_State* L = lua.L();
  lua_getfield(L, -1, "update");
  lua::ScriptFunction update = lua::ScriptFunction::FromStack(L, -1);
  lua_getfield(L, -2, "lateupdate");
  lua::ScriptFunction late = lua::ScriptFunction::FromStack(L, -1);
  lua_settop(L, 0);
  for (auto _ : state) {
    update.CallOrThrow(0.016f);
    late.CallOrThrow(0.016f);
    lua.CollectReleasedRefs();
  }
}
BENCHMARK(BM_ScriptFunctionCalls);

struct HostFixture {
  HostFixture() : folder(fs::temp_directory_path() / "tessera-host-bench") {
    fs::create_directories(folder);
    std::ofstream(folder / "main.lua") << kScript;
    eng = std::make_unique<engine::Engine>();
    LuaMain::SetScriptFolder(folder.string());
    host = engine::SceneObject::Create("GameRoot")->AddComponent<LuaMain>();
    eng->Step(0.016f);  // first run
  }
  ~HostFixture() {
    eng.reset();
    fs::remove_all(folder);
  }
  fs::path folder;
  std::unique_ptr<engine::Engine> eng;
  LuaMain* host;
};

void BM_HostFrameStep(benchmark::State& state) {
  HostFixture f;
  for (auto _ : state) {
    f.host->Update();
    f.host->LateUpdate();
  }
}
BENCHMARK(BM_HostFrameStep);

// The garbage one host frame leaves and the collector's time for it.
void BM_HostFrameGarbage(benchmark::State& state) {
  HostFixture f;
  tessera::bench::MeasureLuaGarbage(state, f.host->luaState()->L(), [&] {
    f.host->Update();
    f.host->LateUpdate();
  });
}
BENCHMARK(BM_HostFrameGarbage);

// For scale: a whole engine frame with the host as its only component.
void BM_EngineFrameWithHost(benchmark::State& state) {
  HostFixture f;
  for (auto _ : state) f.eng->Step(0.016f);
}
BENCHMARK(BM_EngineFrameWithHost);

}  // namespace
