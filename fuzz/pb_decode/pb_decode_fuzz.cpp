// libFuzzer target: pb.decode on arbitrary bytes. The input's first byte
// picks the message type and the rest is the message, as in the test
// script's decode_any, which this target calls so the mapping stays one.
// Any outcome but a pb.decode Lua error or success aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lua/modules/pb/lua_headers.h"
#include "lua/modules/pb/pb_lua.h"

namespace {

// The one Lua state of the run, closed at exit so the leak check at the end
// sees the module's memory freed.
struct Harness {
  lua_State* L = nullptr;
  ~Harness() {
    if (L != nullptr) lua_close(L);
  }
};
Harness g_harness;
lua_State*& g_lua = g_harness.L;

// Lua's memory from malloc, so AddressSanitizer guards Lua objects too: a
// read past the end of the input string (a Lua string) is caught.
void* Allocate(void*, void* block, std::size_t, std::size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
}

[[noreturn]] void Die(const char* what) {
  const char* message = g_lua != nullptr ? lua_tostring(g_lua, -1) : nullptr;
  std::fprintf(stderr, "pb_decode_fuzz: %s: %s\n", what, message != nullptr ? message : "");
  std::abort();
}

// LuaJIT keeps pointers NaN-boxed, where the leak checker cannot see them,
// so leak checks in the middle of a run report Lua's live objects. Under
// LuaJIT only the check at exit (after lua_close) is kept.
void KeepOnlyTheLeakCheckAtExit(int* argc, char*** argv) {
#if defined(TESSERA_LUAJIT)
  static std::vector<char*> args;
  static char flag[] = "-detect_leaks=0";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, flag);
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
#else
  (void)argc;
  (void)argv;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  KeepOnlyTheLeakCheckAtExit(argc, argv);
  g_lua = lua_newstate(Allocate, nullptr);
  if (g_lua == nullptr) Die("no Lua state");
  luaL_openlibs(g_lua);
  lua_pushcfunction(g_lua, luaopen_pb);
  if (lua_pcall(g_lua, 0, 0, 0) != 0) Die("luaopen_pb");
  std::ifstream in(PB_FUZZ_DESCRIPTOR, std::ios::binary);
  const std::string descriptor((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  lua_pushlstring(g_lua, descriptor.data(), descriptor.size());
  lua_setglobal(g_lua, "DESCRIPTOR");
  if (luaL_loadfile(g_lua, PB_FUZZ_SCRIPT) != 0 || lua_pcall(g_lua, 0, 1, 0) != 0) Die("test script");
  lua_getfield(g_lua, -1, "decode_any");
  lua_replace(g_lua, -2);  // keep decode_any at stack slot 1
  // An empty input only loads the schema: done here, outside any fuzz run.
  lua_pushvalue(g_lua, 1);
  lua_pushliteral(g_lua, "");
  if (lua_pcall(g_lua, 1, 0, 0) != 0) Die("schema");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lua_pushvalue(g_lua, 1);
  lua_pushlstring(g_lua, reinterpret_cast<const char*>(data), size);
  if (lua_pcall(g_lua, 1, 0, 0) != 0) Die("decode_any");
  return 0;
}
