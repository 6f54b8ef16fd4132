/*
 * Offers the path operations to Lua as static functions, passing nil on as an empty path.
 */
#include "io/io_helper.h"
#include "io/io_lua.h"
#include "lua/lua_binding.h"

namespace tessera {

void RegisterIOHelper(lua::LuaState& state) {
  using Path = std::optional<std::string>;  // nil reads as an empty path
  // An empty path makes Exists return false and the two directory functions return at once.
  // Failures inside IOHelper are logged there, and only Exists gives the script a result.
  state.Class<IOHelper>("IOHelper")
      .Static("Exists", [](Path path) { return IOHelper::Exists(path.value_or("")); })
      .Static("Delete", [](Path path) { IOHelper::Delete(path.value_or("")); })
      .Static("Copy", [](Path src, Path dst) { IOHelper::Copy(src.value_or(""), dst.value_or("")); })
      .Static("Move", [](Path src, Path dst) { IOHelper::Move(src.value_or(""), dst.value_or("")); })
      .Static("CreateDirectory", [](Path path) { IOHelper::CreateDirectory(path.value_or("")); })
      .Static("ClearDirectory", [](Path path) { IOHelper::ClearDirectory(path.value_or("")); });
}

}  // namespace tessera
