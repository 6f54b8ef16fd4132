#pragma once
// The "script" commands of tessera-pack: build, patch, merge and list
// script packages.

#include <CLI/CLI.hpp>

#include <functional>

#include "tools/pack/pack_main.h"

namespace tessera::pack {

// Adds the commands to `app`; each sets `run` to its action when chosen.
void AddScriptCommands(CLI::App& app, std::function<int(Console&)>& run);

}  // namespace tessera::pack
