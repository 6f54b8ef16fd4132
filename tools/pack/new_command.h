#pragma once
// The "new" command of tessera-pack: a starting project that runs in
// development mode as made.
//
//   tessera-pack new DIR
//
// DIR (missing or empty) gets scripts/main.lua (the entry table), the
// interface root template assets/UI/GameRoot.prefab, settings.json, a map
// designer's pictures in art/, and the editor settings (.luarc.json and the
// API stubs in .luals/).

#include <CLI/CLI.hpp>

#include <functional>

#include "tools/pack/pack_main.h"

namespace tessera::pack {

void AddNewCommand(CLI::App& app, std::function<int(Console&)>& run);

}  // namespace tessera::pack
