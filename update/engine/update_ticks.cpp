/*
 * Formats the script clock's current tick count as decimal text.
 */
#include "update/engine/update_ticks.h"

#include "timing/script_clock.h"

namespace tessera {

std::string UpdateTicks() { return std::to_string(ScriptClock::GetTicks()); }

}  // namespace tessera
