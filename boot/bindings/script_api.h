#pragma once
// The script API as the binding layer publishes it: every class with its
// constructors, methods, statics, properties and constants, and every plain
// table of functions and values scripts find among the globals (`Utils`,
// `pb`, the engine's namespaces), read from a Lua state holding every
// binding. Written out as the Markdown reference (docs/script-api.md) and as
// annotation stubs for the Lua language server.

#include <string>
#include <vector>

namespace tessera {

struct ScriptApiDocs {
  std::string markdown;
  std::string stubs;               // one Lua file of `---@meta` annotations
  std::vector<std::string> names;  // every published name, dotted ("engine.SceneObject.Find", "Utils.NewGuid")
  std::vector<std::string> globals;  // the global names scripts may use, for luacheck
};

// Opens a Lua state with every binding (no engine needed) and describes it.
ScriptApiDocs DescribeScriptApi();

}  // namespace tessera
