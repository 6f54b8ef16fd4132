#pragma once
// The "data" commands of tessera-pack: data-table files (4 tag bytes, then
// a zip archive holding one entry named after the table, its Lua source).

#include <CLI/CLI.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "tools/pack/pack_main.h"

namespace tessera::pack {

inline constexpr std::string_view DEFAULT_TABLE_TAG = "TSDT";

// The bytes of a data-table file. Always the same for the same arguments
// (the entry carries a fixed time).
std::vector<uint8_t> MakeDataTable(std::string_view name, std::span<const uint8_t> luaSource, std::string_view tag);

void AddDataCommands(CLI::App& app, std::function<int(Console&)>& run);

}  // namespace tessera::pack
