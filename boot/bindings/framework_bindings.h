#pragma once
// Publishes every framework class, the engine's namespace tables and the
// `Utils` table to a Lua state. The host calls it right after opening the
// native modules.

namespace tessera {
namespace lua {
class LuaState;
}

void RegisterFrameworkBindings(lua::LuaState& state);

}  // namespace tessera
