/*
 * Exposes the hashing functions to Lua and gathers the registrations of the io bindings into one
 * call.
 */
#include "io/io_lua.h"
#include "io/md5_hashing.h"
#include "lua/lua_binding.h"

namespace tessera {

void RegisterMD5Hashing(lua::LuaState& state) {
  state.Class<MD5Hashing>("MD5Hashing")
      // HashString(text) or HashString(encoding, text).
      .Static("HashString",
              [](std::string first, std::optional<std::string> second) {
                // The test is for presence, not content: an empty second string still selects the
                // encoding overload and hashes empty text.
                return second ? MD5Hashing::HashString(first, *second) : MD5Hashing::HashString(first);
              })
      .Static("HashFile", [](std::string path) { return MD5Hashing::HashFile(path); })
      .Static("HashBytes", [](lua::Bytes bytes) { return MD5Hashing::HashBytes(bytes); });
}

void RegisterIoBindings(lua::LuaState& state) {
  RegisterMD5Hashing(state);
  RegisterIOHelper(state);
  RegisterFileHandler(state);
  RegisterDataContainer(state);
}

}  // namespace tessera
