#pragma once
// The "settings" commands of tessera-pack: the build settings file's keys.
//
//   tessera-pack settings check FILE     the problems package build would refuse
//   tessera-pack settings doc -o FILE    the reference of every key (docs/settings.md)

#include <CLI/CLI.hpp>

#include <functional>

#include "tools/pack/pack_main.h"

namespace tessera::pack {

void AddSettingsCommands(CLI::App& app, std::function<int(Console&)>& run);

}  // namespace tessera::pack
