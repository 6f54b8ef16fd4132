#pragma once
// The line a player says at start when the data folder holds a script
// package that is not the installed package's: the launch (and
// --no-launcher) run the data folder's copy, so a developer who rebuilt the
// package learns that the old scripts win, and how to start clean.

#include <filesystem>
#include <optional>
#include <string>

namespace tessera::player {

// Empty when either copy is missing or both are the same bytes.
std::optional<std::string> ScriptCopyNotice(const std::filesystem::path& packageFolder,
                                            const std::filesystem::path& dataFolder);

}  // namespace tessera::player
