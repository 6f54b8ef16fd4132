#pragma once
// The scripts' `Utils` table: utility functions that belong to no single
// framework class (log level and error logging, object handle housekeeping,
// identifiers, version numbers, window title).

namespace tessera {
namespace lua {
class LuaState;
}

void RegisterUtils(lua::LuaState& state);

}  // namespace tessera
