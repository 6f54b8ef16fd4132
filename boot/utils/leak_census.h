#pragma once
// Utils.LeakCensus(): the handles scripts hold to native objects, by class
// ({class, alive, destroyed} rows under "classes"), and where the scripts
// keep those whose object is already gone ({class, path} rows under
// "destroyed", the path from the globals such as "cache.units[3]", with
// "<name>" for a function's upvalue).

struct lua_State;

namespace tessera {

// Pushes the census table; returns 1 (a Lua C function's result count).
int PushLeakCensus(lua_State* L);

}  // namespace tessera
