#pragma once
// The scripts' `Utils` table: utility functions that belong to no single
// framework class (log level and error logging, object handle housekeeping,
// identifiers, version numbers, window title).

namespace tessera {
namespace lua {
class LuaState;
}

void RegisterUtils(lua::LuaState& state);
// Utils functions about the running game itself (RegisterUtils calls it).
void RegisterRuntimeUtils(lua::LuaState& state);

}  // namespace tessera
