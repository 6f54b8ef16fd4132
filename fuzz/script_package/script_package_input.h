#pragma once
// One fuzz input of the script package loader: the bytes are decrypted and
// parsed as a package file, the plain form parsed directly as well (so the
// parser is reached without the cipher in the way), and every entry of
// whatever loads is read. Errors are expected; a crash or hang is a fault.
// Shared by the fuzz target and the test that replays the corpus.

#include <cstdint>
#include <span>
#include <string>

#include "script_package/lua_script.h"

namespace tessera::fuzz {

inline void ReadEveryEntry(const LuaScript& script) {
  for (const auto& [name, info] : script.fileDict()) {
    try {
      (void)script.Load(name);
    } catch (const ScriptPackageError&) {
    }
  }
}

inline void LoadPackageInput(std::span<const uint8_t> data) {
  LuaScript encrypted;
  try {
    encrypted.LoadFrom(data);
    ReadEveryEntry(encrypted);
  } catch (const ScriptPackageError&) {
  }
  std::string error;
  if (auto parsed = LuaScript::ParsePlain(data, error)) {
    LuaScript plain;
    for (auto& [name, info] : parsed->files) plain.Put(std::move(info));
    ReadEveryEntry(plain);
  }
}

}  // namespace tessera::fuzz
