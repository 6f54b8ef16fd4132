#pragma once
// The "map" commands of tessera-pack, the map designer's authoring tools:
//
//   tessera-pack map build --id N --picture FILE [--walkable FILE]
//       [--transparent FILE] [--sky FILE] [--cell PIXELS]
//       [--transfers FILE] [--effects FILE] -o ASSETS
//     cuts the map picture into 256-pixel tiles and writes them, the
//     navigation grid (from the mask pictures, same size as the picture: a
//     cell is walkable, transparent or sky where its mask is light at the
//     cell's centre; every cell is walkable without a walkable mask) and the
//     map configuration (transfer points and effects from small JSON files)
//     as source assets under ASSETS at their asset paths, with the shared
//     tile template when ASSETS has none, ready for `package build`.
//     --cell is the grid cell side in pixels (default 32).
//
//   tessera-pack map build3d --id N --height FILE [--walkable FILE]
//       [--origin-x X] [--origin-z Z] [--step S] [--low L] [--high H]
//       [--cell C] -o ASSETS
//     writes a 3D map's height table (one sample per pixel of the grey height
//     picture, black = L, white = H, S units apart from (X, Z)), its
//     walkable grid of C-unit cells and its configuration.
//
// Bad input (unreadable or mismatched pictures, malformed JSON) is an error
// that names the file; nothing is written then.

#include <CLI/CLI.hpp>

#include <functional>

#include "tools/pack/pack_main.h"

namespace tessera::pack {

// Adds the commands to `app`; each sets `run` to its action when chosen.
void AddMapCommands(CLI::App& app, std::function<int(Console&)>& run);

}  // namespace tessera::pack
