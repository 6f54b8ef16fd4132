#pragma once
// Runs the real tessera-player binary (TESSERA_PLAYER) as a user would and
// keeps what it printed.

#include <string>

#include "testing/run_command.h"

namespace tessera::player::testing {

using RunResult = tessera::testing::CommandResult;

// `args` go to the player, or with `raw` form the whole command line.
inline RunResult RunPlayer(const std::string& args, bool raw = false) {
  return tessera::testing::RunCommand(raw ? args : std::string(TESSERA_PLAYER) + " " + args);
}

}  // namespace tessera::player::testing
