#include "update/game_config.h"

#include "logging/game_debug.h"
#include "update/json_record.h"
#include "update/update_reset.h"

namespace tessera {
namespace {

// Mirrors only the "services" member, so the same text can also be read as GameSettingData.
struct SettingsServices {
  GameConfigData services;
  TESSERA_JSON_FIELDS(services)
};

GameConfigData& Values() {
  EnlistUpdateState();
  static GameConfigData values;
  return values;
}

}  // namespace

const GameConfigData& GameConfig::data() { return Values(); }

void GameConfig::Set(GameConfigData values) { Values() = std::move(values); }

void GameConfig::Load(std::string_view settingsJson) {
  // Cleared before parsing, so a failed load leaves empty identifiers rather than those of an
  // earlier load.
  Values() = {};
  if (settingsJson.empty()) return;
  auto parsed = ReadJsonRecord<SettingsServices>(settingsJson);
  if (!parsed) {
    GameDebug::LogError("GameConfig: the service identifiers cannot be read: " + parsed.error());
    return;
  }
  Values() = std::move(parsed.value().services);
}

void GameConfig::Reset() { Values() = {}; }

}  // namespace tessera
