/*
 * Loads the push credentials once per engine and serves them from memory afterwards. The first
 * Push() reads the settings text and hands it to ParsePush, which maps the nested JSON record onto
 * the flat public structure. SetPush fills the same slot, so calling it first means the file is
 * not read.
 */
#include "platform/media/media_settings.h"

#include <optional>

#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"
#include "update/game_setting.h"
#include "update/json_record.h"

namespace tessera {
namespace {

struct PushServices {
  std::string pushAndroidAccessId;
  std::string pushAndroidAccessKey;
  std::string pushIosAccessId;
  std::string pushIosAccessKey;
  TESSERA_JSON_FIELDS(pushAndroidAccessId, pushAndroidAccessKey, pushIosAccessId, pushIosAccessKey)
};

struct PushSettingsFile {
  PushServices services;
  TESSERA_JSON_FIELDS(services)
};

struct InstanceSlot {
  std::optional<PushSettings> slot;
};

std::optional<PushSettings>& Slot() { return engine::PerEngine<InstanceSlot>().slot; }

}  // namespace

const PushSettings& MediaSettings::Push() {
  auto& slot = Slot();
  if (!slot) {
    std::optional<std::string> text;
    if (engine::Engine::TryCurrent()) text = GameSetting::LoadGameSettingText();
    // An empty result is kept too, so a file that could not be read is not tried again on the next
    // call.
    slot = text ? ParsePush(*text) : PushSettings{};
  }
  return *slot;
}

void MediaSettings::SetPush(PushSettings settings) { Slot() = std::move(settings); }

PushSettings MediaSettings::ParsePush(std::string_view settingsJson) {
  auto parsed = ReadJsonRecord<PushSettingsFile>(settingsJson);
  if (!parsed) {
    GameDebug::LogError("MediaSettings: the push settings cannot be read: " + parsed.error());
    return {};
  }
  const PushServices& s = parsed.value().services;
  // Filled by position: the order must match PushSettings, and a swap would still compile because
  // the four fields are strings.
  return {s.pushAndroidAccessId, s.pushAndroidAccessKey, s.pushIosAccessId, s.pushIosAccessKey};
}

}  // namespace tessera
