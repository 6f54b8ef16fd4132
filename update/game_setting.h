#pragma once
// GameSetting: the build settings of this installation and the server
// addresses derived from them. Static state, main thread only; cleared when
// the engine is torn down.
//
// The settings come from the package's built-in asset "GameSettingDataV2"
// (the file of that name in the package folder, or that name + ".json").
// The same file carries the service identifiers of GameConfig.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/game_setting_data.h"

namespace tessera {

class StaticConfig;

class GameSetting {
 public:
  static constexpr std::string_view PlatformTypeName = "android";
  static constexpr std::string_view SETTINGS_ASSET_NAME = "GameSettingDataV2";

  static inline std::optional<GameSettingData> _gameSettingData;
  static inline UpdateMode updateMode = UpdateMode::NoUpdate;
  static inline bool ShowUpdateLog = false;
  static inline std::string HttpRoot;
  static inline std::string TestHttpRoot;
  static inline std::string ResDir;
  static inline std::string Channel;
  static inline std::string subChannel;
  static inline bool PAY_SWITCH = false;  // never changed; read by the purchase service
  static inline std::string CONFIG_SERVER;  // set by the update check: "{root}/{ResDir}/android"
  static inline std::vector<std::string> CDN_SERVER_LIST;
  static inline std::string CDN_SERVER;  // the first entry of CDN_SERVER_LIST
  // Development mode: the build settings file read instead of the package's.
  static inline std::string settingsFile;

  // Loads the settings file and copies its values; without a readable file
  // logs " GameSettingData Setup Error !!" and keeps every default. Also
  // loads GameConfig from the same file.
  static void Setup();
  // The settings from the package, or none when the file is missing or
  // cannot be parsed (the reason is logged).
  static std::optional<GameSettingData> LoadGameSettingData();
  // The text of the settings file, or none when it is missing.
  static std::optional<std::string> LoadGameSettingText();

  // Fills the CDN list from a static configuration: "{url}/{ResDir}/android"
  // for masterCdnUrl (always), slaveCdnUrl and srcCdnUrl (when not empty).
  // Null logs "ServerUrlConfig is null " and changes nothing.
  static void SetupServerUrlConfig(const StaticConfig* config);
  // A copy of CDN_SERVER_LIST.
  static std::vector<std::string> PlatformResPathList() { return CDN_SERVER_LIST; }
  // The settings written back as JSON, or "" without settings.
  static std::string GetGameSettingJson();

  static void Reset();
};

}  // namespace tessera
