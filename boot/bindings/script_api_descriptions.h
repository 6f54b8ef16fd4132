#pragma once
// One line describing each published name of the script API: a class or
// table ("engine.SceneObject", "Utils") or one of its members
// ("engine.SceneObject.Find"). The reference and the editor stubs show
// them; a published name without a line, or a line for a name no longer
// published, fails the script API test, so a new binding gets its line
// in script_api_descriptions.cpp.

#include <string_view>
#include <vector>

namespace tessera {

// Empty for a name without a description.
std::string_view ScriptApiDescription(std::string_view name);
// Every name that has one.
std::vector<std::string_view> DescribedScriptApiNames();

}  // namespace tessera
