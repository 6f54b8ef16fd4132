#include "debugger/resumer_chain.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "lua/lua_api.h"

namespace tessera::debugger {

// Deeper nesting is counted but not named (Lua's C stack ends long before).
struct ResumerChain::Record {
  std::array<lua_State*, 256> threads{};
  int depth = 0;
};

namespace {

// Runs the function in upvalue 2 on this call's arguments with the calling
// thread recorded as resuming; errors go through unchanged (both VMs unwind
// C++ frames, so the record is kept straight).
int CallRecorded(lua_State* L) {
  auto* record = static_cast<ResumerChain::Record*>(lua_touserdata(L, lua_upvalueindex(1)));
  struct Entry {
    ResumerChain::Record& r;
    Entry(ResumerChain::Record& record, lua_State* thread) : r(record) {
      if (r.depth < static_cast<int>(r.threads.size())) r.threads[r.depth] = thread;
      ++r.depth;
    }
    ~Entry() { --r.depth; }
  } entry(*record, L);
  const int arguments = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_insert(L, 1);
  lua_call(L, arguments, LUA_MULTRET);
  return lua_gettop(L);
}

int Resume(lua_State* L) {
  luaL_argcheck(L, lua_type(L, 1) == LUA_TTHREAD, 1, "coroutine expected");
  return CallRecorded(L);
}

// Our call sits between the script and the original wrapped function, which
// names its caller's position in the errors it passes on: name the script's.
int CallWrapped(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_pushcclosure(L, CallRecorded, 2);
  lua_insert(L, 1);
  if (lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0) == 0) return lua_gettop(L);
  if (lua_isstring(L, -1)) {
    luaL_where(L, 1);
    lua_insert(L, -2);
    lua_concat(L, 2);
  }
  return lua_error(L);
}

int Wrap(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, -2);
  lua_pushcclosure(L, CallWrapped, 2);
  return 1;
}

}  // namespace

ResumerChain::ResumerChain(lua_State* L) {
  record_ = new (lua_newuserdata(L, sizeof(Record))) Record();
  const int record = lua_gettop(L);
  lua_pushvalue(L, record);
  luaL_ref(L, LUA_REGISTRYINDEX);
  lua_getglobal(L, "coroutine");
  if (lua_istable(L, -1)) {
    using Replacement = std::pair<const char*, lua_CFunction>;
  for (auto [name, replacement] : {Replacement{"resume", Resume}, Replacement{"wrap", Wrap}}) {
      lua_pushvalue(L, record);
      lua_getfield(L, -2, name);
      lua_pushcclosure(L, replacement, 2);
      lua_setfield(L, -2, name);
    }
  }
  lua_pop(L, 2);
}

std::vector<lua_State*> ResumerChain::Resumers() const {
  const int named = std::min(record_->depth, static_cast<int>(record_->threads.size()));
  return {record_->threads.begin(), record_->threads.begin() + named};
}

}  // namespace tessera::debugger
