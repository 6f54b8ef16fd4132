#pragma once
// One fuzz input of script-patch merging: the bytes are parsed as a plain
// patch and merged into a fixed version-1 package as the client merges a
// downloaded patch. The merge must do what the patch says (records added or
// replaced, deletion markers removing names, a patch of no higher version
// changing nothing), every entry of the result must read or fail cleanly,
// and the result must come back whole from its file form. Shared by the
// fuzz target and the test that replays the corpus.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "fuzz/script_package/script_package_input.h"
#include "script_package/lua_script.h"

namespace tessera::fuzz {

inline LuaScript PatchBase() {
  LuaScript base;
  base.scriptVersion = 1;
  for (const char* name : {"main.lua", "gone.lua", "ui/login.lua"}) {
    const std::string text = std::string("return '") + name + "'";
    base.Put(LuaScript::MakeFileInfo(name, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
  }
  return base;
}

inline void MergePatchInput(std::span<const uint8_t> data) {
  std::string error;
  auto parsed = LuaScript::ParsePlain(data, error);
  if (!parsed) return;
  LuaScript patch;
  patch.scriptVersion = parsed->version;
  for (auto& [name, info] : parsed->files) patch.Put(std::move(info));

  LuaScript merged = PatchBase();
  const LuaScript::FileDict before = merged.fileDict();
  merged.MergePatch(patch);
  if (patch.scriptVersion <= 1) {
    if (merged.fileDict() != before || merged.scriptVersion != 1) throw std::logic_error("an old patch changed the package");
  } else {
    if (merged.scriptVersion != patch.scriptVersion) throw std::logic_error("the version did not follow the patch");
    for (const auto& [name, info] : patch.fileDict()) {
      const bool present = merged.fileDict().contains(name);
      if (info.IsDeletionMarker() == present) throw std::logic_error("merge disagrees with the patch about " + name);
    }
    for (const auto& [name, info] : before) {
      if (!patch.fileDict().contains(name) && !merged.fileDict().contains(name)) throw std::logic_error("lost " + name);
    }
  }
  ReadEveryEntry(merged);

  LuaScript reloaded;
  reloaded.LoadFrom(merged.GetEncryptByte());
  if (reloaded.fileDict() != merged.fileDict() || reloaded.scriptVersion != merged.scriptVersion) {
    throw std::logic_error("the merged package does not survive its file form");
  }
}

}  // namespace tessera::fuzz
