// A C++ method published through ClassBuilder and called from Lua, against
// two hand-written lua_CFunction baselines in the same binary:
//   SameWork - does exactly what the published member does: argument count
//              check, strict number check with range test, the handle looked
//              up in the object table, the same error texts;
//   Classic  - the usual minimal binding: userdata holding the pointer,
//              luaL_checkudata / luaL_checkinteger, metatable __index table.
// Each iteration runs a Lua loop of kCalls calls. Goal: Published within
// 1.2x of SameWork.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "lua/lua_binding.h"

namespace {

using namespace tessera;

constexpr int kCalls = 1000;

struct Counter {
  int Add(int n) { return value += n; }
  int value = 0;
};

Counter staticCounter;
lua::ObjectTable* objects = nullptr;      // the benchmark's state, for the SameWork functions
const lua::ClassInfo* counterClass = nullptr;

bool ReadInt(lua_State* L, int index, int& out) {
  if (lua_type(L, index) != LUA_TNUMBER) return false;
  const double value = lua_tonumber(L, index);
  if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
  out = static_cast<int>(value);
  return true;
}

int SameWorkAdd(lua_State* L) {
  if (lua_gettop(L) != 2) lua::Raise(L, "invalid arguments to method: Counter.SameWorkAdd");
  void* self = nullptr;
  const auto found = objects->Resolve(L, 1, counterClass, self);
  if (found == lua::ObjectTable::Lookup::Dead) lua::Raise(L, "attempt to index SameWorkAdd on a nil value");
  int n = 0;
  if (found != lua::ObjectTable::Lookup::Ok || !ReadInt(L, 2, n)) {
    lua::Raise(L, "invalid arguments to method: Counter.SameWorkAdd");
  }
  lua_pushnumber(L, static_cast<Counter*>(self)->Add(n));
  return 1;
}

int SameWorkStaticAdd(lua_State* L) {
  int n = 0;
  if (lua_gettop(L) != 1 || !ReadInt(L, 1, n)) lua::Raise(L, "invalid arguments to method: Counter.SameWorkStaticAdd");
  lua_pushnumber(L, staticCounter.Add(n));
  return 1;
}

int ClassicAdd(lua_State* L) {
  auto* self = *static_cast<Counter**>(luaL_checkudata(L, 1, "ClassicCounter"));
  const auto n = static_cast<int>(luaL_checkinteger(L, 2));
  lua_pushinteger(L, self->Add(n));
  return 1;
}

int ClassicStaticAdd(lua_State* L) {
  const auto n = static_cast<int>(luaL_checkinteger(L, 1));
  lua_pushinteger(L, staticCounter.Add(n));
  return 1;
}

struct Fixture {
  Fixture() {
    lua_State* L = state.L();
    counterClass = &state.Class<Counter>("Counter")
                        .Method("Add", &Counter::Add)
                        .Static("StaticAdd", [](int n) { return staticCounter.Add(n); })
                        .RawFunction("SameWorkAdd", SameWorkAdd)
                        .RawFunction("SameWorkStaticAdd", SameWorkStaticAdd)
                        .info();
    objects = &state.objects();
    lua::Marshal<std::shared_ptr<Counter>>::Push(L, published);
    lua_setglobal(L, "published");

    *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = classic.get();
    luaL_newmetatable(L, "ClassicCounter");
    lua_newtable(L);
    lua_pushcfunction(L, ClassicAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "classic");
    lua_newtable(L);
    lua_pushcfunction(L, ClassicStaticAdd);
    lua_setfield(L, -2, "StaticAdd");
    lua_setglobal(L, "ClassicCounter");
  }

  lua::LuaState state;
  std::shared_ptr<Counter> published = std::make_shared<Counter>();
  std::unique_ptr<Counter> classic = std::make_unique<Counter>();
};

void Run(benchmark::State& bench, const std::string& body) {
  Fixture fixture;
  fixture.state.DoString("return function() for i = 1, " + std::to_string(kCalls) + " do " + body + " end end");
  lua::ScriptFunction loop = lua::ScriptFunction::FromStack(fixture.state.L(), -1);
  lua_pop(fixture.state.L(), 1);
  for (auto _ : bench) benchmark::DoNotOptimize(loop.Call());
  bench.SetItemsProcessed(bench.iterations() * kCalls);
}

void BM_Method_Published(benchmark::State& bench) { Run(bench, "published:Add(1)"); }
void BM_Method_SameWork(benchmark::State& bench) { Run(bench, "published:SameWorkAdd(1)"); }
void BM_Method_Classic(benchmark::State& bench) { Run(bench, "classic:Add(1)"); }
void BM_Static_Published(benchmark::State& bench) { Run(bench, "Counter.StaticAdd(1)"); }
void BM_Static_SameWork(benchmark::State& bench) { Run(bench, "Counter.SameWorkStaticAdd(1)"); }
void BM_Static_Classic(benchmark::State& bench) { Run(bench, "ClassicCounter.StaticAdd(1)"); }

BENCHMARK(BM_Method_Published);
BENCHMARK(BM_Method_SameWork);
BENCHMARK(BM_Method_Classic);
BENCHMARK(BM_Static_Published);
BENCHMARK(BM_Static_SameWork);
BENCHMARK(BM_Static_Classic);

}  // namespace
