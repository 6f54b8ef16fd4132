#pragma once
// --debug / --debug-connect: opens the editor's connection, holds the start
// until the editor has sent its breakpoints, and attaches the debugger to
// the Lua host's state when it opens.

#include <memory>

#include "debugger/dap_session.h"
#include "player/player_options.h"

namespace tessera::player {

class WindowPlayer;

// Null without a debug option; null with `failed` (reason on stderr) when the
// connection cannot be made.
std::unique_ptr<debugger::DapSession> StartDebugging(const PlayerOptions& options, WindowPlayer* window,
                                                     bool& failed);

}  // namespace tessera::player
