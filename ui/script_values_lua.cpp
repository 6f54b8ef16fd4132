#include "ui/script_values.h"

#include "lua/engine_bindings/engine_values_lua.h"

namespace tessera {
namespace {

template <class V>
void PushValue(lua_State* L, const void* context) {
  lua::Marshal<V>::Push(L, *static_cast<const V*>(context));
}

}  // namespace

lua::ScriptArg Vector2Arg(const engine::Vector2& value) {
  return lua::ScriptArg::FromPusher(&PushValue<engine::Vector2>, &value);
}

lua::ScriptArg Vector3Arg(const engine::Vector3& value) {
  return lua::ScriptArg::FromPusher(&PushValue<engine::Vector3>, &value);
}

}  // namespace tessera
