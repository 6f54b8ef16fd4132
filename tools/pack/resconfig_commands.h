#pragma once
// The "resconfig" commands of tessera-pack:
//
//   tessera-pack resconfig show FILE      every field and entry of a resource
//                                         configuration, package offsets or
//                                         deferred-resource list (stored raw
//                                         or as a zlib stream)
//   tessera-pack resconfig diff OLD NEW   what an update from configuration
//                                         OLD to NEW fetches and deletes
//
// A file that is none of these is an error that says why.

#include <CLI/CLI.hpp>

#include <functional>

#include "tools/pack/pack_main.h"

namespace tessera::pack {

// Adds the commands to `app`; each sets `run` to its action when chosen.
void AddResConfigCommands(CLI::App& app, std::function<int(Console&)>& run);

}  // namespace tessera::pack
