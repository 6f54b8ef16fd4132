#pragma once
// The contract between the host and the scripts: the chunk `main` returns a
// table whose `start`, `update` and `lateupdate` members the host calls.

#include <optional>

#include "lua/script_function.h"

namespace tessera {
namespace lua {
class LuaState;
}

struct ScriptEntry {
  lua::ScriptFunction start;
  lua::ScriptFunction update;
  lua::ScriptFunction lateupdate;
};

// Runs `main` through the state's script reader. A member that is missing
// or is not a function stays empty. Throws lua::LuaError when `main` cannot
// be found or fails, and when its first result is not a table.
ScriptEntry RunMainChunk(lua::LuaState& state);

// The members of the table a reloaded `main` returned (package.loaded.main,
// where the reload keeps it); nullopt when that is not a table.
std::optional<ScriptEntry> ReloadedMainEntry(lua::LuaState& state);

}  // namespace tessera
