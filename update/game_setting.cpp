/*
 * Turns the settings file into the static fields of GameSetting and builds the CDN addresses from
 * them. Setup has to run before SetupServerUrlConfig, because each address contains ResDir, which
 * Setup fills. Reset puts the fields back to their defaults, including settingsFile, so a
 * development path must be set again before the next Setup.
 */
#include "update/game_setting.h"

#include <filesystem>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "update/config_file.h"
#include "update/game_config.h"
#include "update/json_record.h"
#include "update/static_config.h"
#include "update/update_reset.h"

namespace tessera {

namespace {

std::optional<std::string> ReadSettingsText(const std::filesystem::path& file) {
  auto text = ReadConfigText(file);
  if (!text) {
    GameDebug::LogError(text.error());
    return std::nullopt;
  }
  return std::move(text).value();
}

}  // namespace

std::optional<std::string> GameSetting::LoadGameSettingText() {
  // A file named in settingsFile is final: when it cannot be read, the package folder is not
  // tried.
  if (!settingsFile.empty()) return ReadSettingsText(settingsFile);
  std::filesystem::path folder = engine::Engine::Current().application().streamingAssetsPath();
  std::string name(SETTINGS_ASSET_NAME);
  // The bare name wins over the ".json" one. The first candidate that is a regular file decides,
  // even if reading it then fails.
  for (const auto& candidate : {folder / name, folder / (name + ".json")}) {
    // With an error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return ReadSettingsText(candidate);
  }
  return std::nullopt;
}

std::optional<GameSettingData> GameSetting::LoadGameSettingData() {
  auto text = LoadGameSettingText();
  if (!text) return std::nullopt;
  auto data = ReadJsonRecord<GameSettingData>(*text);
  if (!data) {
    GameDebug::LogError(std::string(SETTINGS_ASSET_NAME) + ": " + data.error());
    return std::nullopt;
  }
  return std::move(data).value();
}

void GameSetting::Setup() {
  EnlistUpdateState();
  auto text = LoadGameSettingText();
  // Runs without text too, with an empty view. Otherwise the view borrows `text`, which lives
  // until Setup returns.
  GameConfig::Load(text ? *text : std::string_view());
  std::optional<GameSettingData> data;
  if (text) {
    // Parses the text already in hand; LoadGameSettingData would read the file a second time.
    auto parsed = ReadJsonRecord<GameSettingData>(*text);
    if (parsed) {
      data = std::move(parsed).value();
    } else {
      GameDebug::LogError(std::string(SETTINGS_ASSET_NAME) + ": " + parsed.error());
    }
  }
  // Leaves before the first assignment, so a failed load never mixes old and new values.
  if (!data) {
    GameDebug::LogError(" GameSettingData Setup Error !!");
    return;
  }
  _gameSettingData = std::move(data);
  const GameSettingData& s = *_gameSettingData;
  updateMode = s.updateMode;
  ShowUpdateLog = s.showUpdateLog;
  HttpRoot = s.httpRoot;
  TestHttpRoot = s.testHttpRoot;
  ResDir = s.resdir;
  Channel = s.channel;
  subChannel = s.domainType.value_or("");
}

void GameSetting::SetupServerUrlConfig(const StaticConfig* config) {
  EnlistUpdateState();
  if (!config) {
    GameDebug::LogError("ServerUrlConfig is null ");
    return;
  }
  auto entry = [](const std::string& root) { return root + "/" + ResDir + "/" + std::string(PlatformTypeName); };
  CDN_SERVER_LIST.clear();
  // Added without a check for an empty URL, so the list has at least one entry and front() below
  // is valid.
  CDN_SERVER_LIST.push_back(entry(config->masterCdnUrl));
  if (!config->slaveCdnUrl.empty()) CDN_SERVER_LIST.push_back(entry(config->slaveCdnUrl));
  if (!config->srcCdnUrl.empty()) CDN_SERVER_LIST.push_back(entry(config->srcCdnUrl));
  CDN_SERVER = CDN_SERVER_LIST.front();
}

std::string GameSetting::GetGameSettingJson() {
  return _gameSettingData ? JsonHelper::ToJson(*_gameSettingData) : std::string();
}

void GameSetting::Reset() {
  _gameSettingData.reset();
  updateMode = UpdateMode::NoUpdate;
  ShowUpdateLog = false;
  HttpRoot.clear();
  TestHttpRoot.clear();
  ResDir.clear();
  Channel.clear();
  subChannel.clear();
  PAY_SWITCH = false;
  CONFIG_SERVER.clear();
  CDN_SERVER_LIST.clear();
  CDN_SERVER.clear();
  settingsFile.clear();
}

}  // namespace tessera
