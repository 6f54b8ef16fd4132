#pragma once
// Hot reload of one loose script module into the running Lua host. The
// file is compiled and run in the live state; when the module's table was
// loaded before, the new values replace the old ones in that table, so the
// tables other modules hold keep their identity; then the module's
// on_reload(), when it has one, runs. A syntax or runtime error leaves the
// old code as it was and comes back as the message, file and line first.
// A reloaded main.lua hands the host the update and late update of the
// table it returns (start does not run again).

#include <filesystem>
#include <optional>
#include <string>

namespace tessera {

class LuaMain;

// `file` is relative to the scripts folder ("game/tour.lua" is module
// "game.tour"). Empty: reloaded; else why not.
std::optional<std::string> ReloadScriptModule(LuaMain& host, const std::filesystem::path& scriptsFolder,
                                              const std::filesystem::path& file);

}  // namespace tessera
