#include "update/update_reset.h"

#include "engine/core/per_engine.h"
#include "update/game_config.h"
#include "update/game_res_path.h"
#include "update/game_setting.h"
#include "update/game_version.h"

namespace tessera {

namespace {

void ResetUpdateState() {
  GameResPath::Reset();
  GameSetting::Reset();
  GameVersion::Reset();
  GameConfig::Reset();
}

}  // namespace

void EnlistUpdateState() { engine::PerEngineReset<&ResetUpdateState>(); }

namespace {
// Static members that are only read or assigned (GameSetting's fields) do
// not pass through a function that could enlist them, so they are enlisted
// when the library is loaded as well.
const bool enlisted = (EnlistUpdateState(), true);
}  // namespace

}  // namespace tessera
