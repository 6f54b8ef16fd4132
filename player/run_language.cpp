/*
 * Overrides the stored preference for as long as the object lives.
 */
#include "player/run_language.h"

#include "engine/prefs/player_prefs.h"
#include "ui/lan_manager.h"

namespace tessera::player {

namespace {
const std::string kKey(LanManager::LAN_PREF_KEY);
}

RunLanguage::RunLanguage(engine::PlayerPrefs& prefs, std::string code) : prefs_(prefs), code_(std::move(code)) {
  if (code_.empty()) return;
  // stored_ stays empty when the key is absent, which tells the destructor to delete the key
  // instead of writing one back.
  if (prefs_.HasKey(kKey)) stored_ = prefs_.GetString(kKey);
  prefs_.SetString(kKey, code_);
}

RunLanguage::~RunLanguage() {
  if (code_.empty() || prefs_.GetString(kKey) != code_) return;
  if (stored_) {
    prefs_.SetString(kKey, *stored_);
  } else {
    prefs_.DeleteKey(kKey);
  }
}

}  // namespace tessera::player
