// pb module (Lua tables <-> bytes, driven from a Lua function) against
// libprotobuf's generated code (C++ message <-> bytes) for one login reply.
// Goals on LuaJIT (bench/goals.json): encode within 3x and decode within 1.5x
// of the generated code; on PUC Lua (the C codecs alone) the figures are
// reported beside them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/support/lua_garbage_meter.h"
#include "game.pb.h"
#include "lua/modules/pb/lua_headers.h"
#include "lua/modules/pb/pb_lua.h"

namespace {

// DESCRIPTOR must be a global before this chunk runs, since its first line loads the schema. The
// reply table is built once and captured by ENCODE, so encoding is timed without table building,
// while DECODE makes new tables on each call. For example, item 3 has template_id 10003, count 3 %
// 5 + 1 = 4, quality EPIC and attrs 3, 6, 9.
constexpr const char* SCRIPT = R"lua(
  assert(pb.load(DESCRIPTOR))
  local items = {}
  for i = 1, 20 do
    items[i] = { id = i, template_id = 10000 + i, count = i % 5 + 1, quality = (i % 3 == 0) and "EPIC" or "RARE",
                 attrs = { i, i * 2, i * 3 } }
  end
  local reply = {
    result = 1,
    session = "3f2a9c0e5b7d41a8b6c2e9f0a1d3c5e7",
    server_time = 1700000000123,
    player = {
      uid = 123456789012, name = "\229\134\146\233\153\169\232\128\133", level = 42, exp = 987654321, map_id = 1001,
      pos = { x = 12.5, y = 3, z = -7.25 }, items = items, stats = { hp = 1200, mp = 300, atk = 150, def = 90 },
      vip = true,
    },
    notices = { "Welcome back", "Double experience this weekend", "Server maintenance at 04:00" },
  }
  BYTES = pb.encode("game.LoginReply", reply)
  function ENCODE() return pb.encode("game.LoginReply", reply) end
  function DECODE() return pb.decode("game.LoginReply", BYTES) end
)lua";

// Expects the error message on top of the Lua stack, where a failed luaL_dostring or lua_pcall
// leaves it.
[[noreturn]] void Die(lua_State* L, const char* what) {
  std::fprintf(stderr, "pb_bench: %s: %s\n", what, lua_tostring(L, -1));
  std::abort();
}

// One Lua state with the module, the schema and the message, shared by all runs.
struct LuaSide {
  lua_State* L = luaL_newstate();
  std::string bytes;

  LuaSide() {
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_pb);
    // The opener's results are dropped, so the script depends on the opener itself making pb
    // available as a global.
    lua_call(L, 0, 0);
    std::ifstream in(PB_BENCH_DESCRIPTOR, std::ios::binary);
    const std::string descriptor((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length is passed explicitly because a binary descriptor may contain zero bytes, which
    // would end a C string early.
    lua_pushlstring(L, descriptor.data(), descriptor.size());
    lua_setglobal(L, "DESCRIPTOR");
    if (luaL_dostring(L, SCRIPT) != 0) Die(L, "setup script");
    lua_getglobal(L, "BYTES");
    // Copied by length, as encoded messages can hold zero bytes, and before the pop, because Lua
    // guarantees the pointer only while the string is still referenced.
    bytes.assign(lua_tostring(L, -1), lua_objlen(L, -1));
    lua_pop(L, 1);
  }
  ~LuaSide() { lua_close(L); }

  // The one result is popped so that the stack keeps its height however many iterations run. The
  // dropped string or table becomes garbage, so collector work falls inside the timings.
  void Call(const char* function) {
    lua_getglobal(L, function);
    if (lua_pcall(L, 0, 1, 0) != 0) Die(L, function);
    lua_pop(L, 1);
  }
};

LuaSide& Lua() {
  static LuaSide side;
  return side;
}

// The same message for libprotobuf, read from the module's encoding.
const game::LoginReply& CppReply() {
  static const game::LoginReply reply = [] {
    game::LoginReply r;
    // Parsing the module's own output gives both sides the same content and also checks it: bytes
    // that libprotobuf rejects end the run.
    if (!r.ParseFromString(Lua().bytes)) std::abort();
    return r;
  }();
  return reply;
}

void BM_LuaEncode(benchmark::State& state) {
  LuaSide& lua = Lua();
  for (auto _ : state) lua.Call("ENCODE");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lua.bytes.size()));
}
BENCHMARK(BM_LuaEncode);

void BM_CppEncode(benchmark::State& state) {
  const game::LoginReply& reply = CppReply();
  std::string out;
  for (auto _ : state) {
    // Clearing the string normally keeps its capacity, so later iterations can write without
    // allocating, whereas the Lua side returns its result as a Lua string each time.
    out.clear();
    reply.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_CppEncode);

void BM_LuaDecode(benchmark::State& state) {
  LuaSide& lua = Lua();
  // The time includes the global lookup and the protected call around the decoder, which are part
  // of the cost of driving it from Lua.
  for (auto _ : state) lua.Call("DECODE");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lua.bytes.size()));
}
BENCHMARK(BM_LuaDecode);

// The garbage one decode leaves and the collector's time for it.
void BM_LuaDecodeGarbage(benchmark::State& state) {
  LuaSide& lua = Lua();
  tessera::bench::MeasureLuaGarbage(state, lua.L, [&] { lua.Call("DECODE"); });
}
BENCHMARK(BM_LuaDecodeGarbage);

// A fresh message per parse, as the Lua side builds fresh tables.
void BM_CppDecode(benchmark::State& state) {
  const std::string& bytes = Lua().bytes;
  for (auto _ : state) {
    // Declared inside the loop, so its construction and destruction are timed along with the
    // parse.
    game::LoginReply reply;
    reply.ParseFromString(bytes);
    benchmark::DoNotOptimize(reply.player().items_size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CppDecode);

}  // namespace
