#pragma once
// Script arguments of the engine's value types and integer lists, for framework code that
// calls scripts with vectors (drag deltas, gesture positions). The vector
// travels as the engine.Vector2 / engine.Vector3 table of the engine
// bindings. The argument points at `value`, which must outlive the call.

#include <span>
#include <vector>

#include "engine/math/vector.h"
#include "lua/script_function.h"

namespace tessera {

lua::ScriptArg Vector2Arg(const engine::Vector2& value);
lua::ScriptArg Vector3Arg(const engine::Vector3& value);
// A Lua array (from 1) of the numbers.
lua::ScriptArg IntListArg(const std::vector<int32_t>& values);

}  // namespace tessera
