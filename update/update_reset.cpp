#include "update/update_reset.h"

#include <mutex>

#include "engine/engine.h"
#include "update/game_config.h"
#include "update/game_res_path.h"
#include "update/game_setting.h"
#include "update/game_version.h"

namespace tessera {

void RegisterUpdateResetHook() {
  static std::once_flag once;
  std::call_once(once, [] {
    engine::Engine::AddResetHook("update", [] {
      GameResPath::Reset();
      GameSetting::Reset();
      GameVersion::Reset();
      GameConfig::Reset();
    });
  });
}

namespace {
// Static members that are only read or assigned (GameSetting's fields) do
// not pass through a function that could register the hook, so it is
// registered when the library is loaded as well.
const bool registered = (RegisterUpdateResetHook(), true);
}  // namespace

}  // namespace tessera
