#pragma once
// ScriptReader: where the Lua state gets the text of every chunk it loads,
// both the entry chunk run by LuaState::RunChunk and every `require`. A
// required module name has its dots replaced by "/" before it is asked for
// ("a.b" is read as "a/b").
//
// Implementations: FolderScriptReader (loose files, for development) and the
// script-package reader of the boot subsystem. Called on the main thread.

#include <optional>
#include <string>
#include <string_view>

namespace tessera::lua {

class ScriptReader {
 public:
  virtual ~ScriptReader() = default;
  // The chunk's text (or bytecode) for `moduleName` ("ui/login/view"), or
  // nullopt when there is none.
  virtual std::optional<std::string> Read(std::string_view moduleName) = 0;
  // Where `moduleName` was looked for, appended to not-found messages
  // (" scriptZip: ui/login/view.lua").
  virtual std::string Describe(std::string_view moduleName) = 0;
  // A file served by its exact name, extension included (protocol
  // descriptions such as "proto/game.pb"), or nullopt.
  virtual std::optional<std::string> ReadExact(std::string_view /*fileName*/) { return std::nullopt; }
};

}  // namespace tessera::lua
