#pragma once
// ScriptPatcher: the script update. The data folder's script package is
// brought to the manifest's version by merging the patches along the chain
// in memory and writing the result once, then validated against the
// published full package, which replaces it when the digests differ.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/routine/routine.h"
#include "script_package/lua_script.h"
#include "update/script_version.h"

namespace tessera {

class AssetUpdate;
struct UpdateState;

class ScriptPatcher {
 public:
  ScriptPatcher(AssetUpdate& update, UpdateState& state) : update_(update), state_(state) {}

  // Copies the package's script package to the data folder when it has none.
  engine::Routine CopyPackageScript();
  engine::Routine UpdateScript(std::function<void()> onFinish);
  engine::Routine ValidateScript(std::function<void()> onFinish);

 private:
  engine::Routine FetchScriptVersion();
  engine::Routine DownloadPatches(std::vector<ScriptInfo> queue, int64_t totalSize, std::function<void()> onFinish);

  AssetUpdate& update_;
  UpdateState& state_;
  std::optional<ScriptVersion> _scriptPatchVersion;
  std::unique_ptr<LuaScript> _curScript;
  // The version of the data folder's package as it loads (none: it does not).
  std::optional<int> installedVersion_;
  // The announced version was rolled back here: neither patched nor validated.
  bool keepRolledBack_ = false;
};

}  // namespace tessera
