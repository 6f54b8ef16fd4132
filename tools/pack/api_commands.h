#pragma once
// The "api" command of tessera-pack: the script API reference and the editor
// stubs, written from the bindings themselves.
//
//   tessera-pack api [--markdown FILE] [--stubs DIR] [--globals FILE]
//
// --stubs writes DIR/tessera.lua, `---@meta` annotations the Lua language
// server reads (point "workspace.library" of a .luarc.json at DIR);
// --globals writes the global names, one a line, for luacheck.

#include <CLI/CLI.hpp>

#include <functional>

#include "tools/pack/pack_main.h"

namespace tessera::pack {

void AddApiCommands(CLI::App& app, std::function<int(Console&)>& run);

}  // namespace tessera::pack
