#pragma once
// The "bundle" commands of tessera-pack:
//
//   tessera-pack bundle build SRC -o OUT [--version N] [--downloaded]
//
// turns a folder of source assets laid out by asset path (SRC/UI/Login/
// LoginBg.png is the asset path UI/Login/LoginBg.png) into bundle files
// OUT/<bundle name>_<CRC> and the resource configuration OUT/resConfig.jz
// describing them (see assets/bundle_builder.h for the kinds of sources,
// references and the per-folder "bundle.json" settings). --version sets the
// configuration's resource version; --downloaded marks the entries as
// downloaded resources rather than package resources. Skipped files are
// listed as warnings; a bad source is an error naming its asset path.

#include <CLI/CLI.hpp>

#include <functional>

#include "tools/pack/pack_main.h"

namespace tessera::pack {

// Adds the commands to `app`; each sets `run` to its action when chosen.
void AddBundleCommands(CLI::App& app, std::function<int(Console&)>& run);

}  // namespace tessera::pack
