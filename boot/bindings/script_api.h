#pragma once
// The script API as the binding layer publishes it: every class with its
// constructors, methods, statics, properties and constants, and every plain
// table of functions and values scripts find among the globals (`Utils`,
// `pb`, the engine's namespaces), read from a Lua state holding every
// binding, each with its one-line description. Written out as the Markdown reference (docs/script-api.md) and as
// annotation stubs for the Lua language server.

#include <string>
#include <vector>

namespace tessera {

struct ScriptApiDocs {
  std::string markdown;
  std::string stubs;               // one Lua file of `---@meta` annotations
  std::vector<std::string> names;  // every published name, dotted ("engine.SceneObject.Find", "Utils.NewGuid")
  std::vector<std::string> globals;  // the global names scripts may use, for luacheck
  // Published names without a description, and descriptions of names no
  // longer published (script_api_descriptions.cpp).
  std::vector<std::string> undescribed;
  std::vector<std::string> staleDescriptions;
};

// Opens a Lua state with every binding (no engine needed) and describes it.
ScriptApiDocs DescribeScriptApi();

}  // namespace tessera
