#pragma once
// Publishes the script clock to scripts as the table `Timer` with
// GetTickS, GetTickMS and GetTicks (no arguments, one number each: local
// time in whole seconds, whole milliseconds and 100 ns ticks since year 1).
// Numbers are doubles, so GetTicks (about 6.3e17) loses its lowest bits.

namespace tessera::lua {
class LuaState;
}

namespace tessera {

void RegisterScriptClock(lua::LuaState& state);

}  // namespace tessera
