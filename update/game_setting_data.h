#pragma once
// GameSettingData: the build settings shipped inside the package as the
// built-in JSON asset "GameSettingDataV2". Members are the JSON keys; a
// missing key keeps its default.

#include <optional>
#include <string>
#include <string_view>

#include "io/json_helper.h"

namespace tessera {

enum class LogType : int { None = 0, Default = 1, Verbose = 2 };
enum class UpdateMode : int { NoUpdate = 0, TestUpdate = 1, Update = 2 };

struct GameSettingData {
  std::string channel;                    // copied to GameSetting::Channel
  std::optional<std::string> gameType;    // the channel SDK bridge's fallback game type
  std::optional<std::string> domainType;  // copied to GameSetting::subChannel
  std::string httpRoot;                   // root URL of the configuration server
  std::string testHttpRoot;               // root URL of the test configuration server
  std::string resdir;                     // resource directory on servers and CDNs
  std::string gamename;                   // not read by the framework
  std::string configSuffix;               // not read by the framework
  LogType logType = LogType::None;        // not read by the framework
  bool showUpdateLog = false;             // verbose logging during start-up
  UpdateMode updateMode = UpdateMode::NoUpdate;
  int frameVersion = 0;  // not read (the framework version is built in)
  int dllVersion = 0;    // code-library version of the package
  int resVersion = 0;    // resource version of the package
  int svnVersion = 0;    // source revision of the package
  std::string loginTipText =
      "本网络游戏适合年满16周岁以上的用户使用，请确定已如实进行实名注册，为了您的健康，请合理控制游戏时间。";

  TESSERA_JSON_FIELDS(channel, gameType, domainType, httpRoot, testHttpRoot, resdir, gamename, configSuffix, logType,
                      showUpdateLog, updateMode, frameVersion, dllVersion, resVersion, svnVersion, loginTipText)

  // Build-tool settings kept in the persisted preferences, not in the file;
  // the client never reads them.
  static constexpr std::string_view ORI_CLASS_TAG_KEY = "GameSettingData.oriClassTag";
  static constexpr std::string_view ORI_FUNC_TAG_KEY = "GameSettingData.oriFuncTag";
  static constexpr std::string_view REPLACE_CLASS_TAG_KEY = "GameSettingData.replaceClassTag";
  static constexpr std::string_view REPLACE_FUNC_TAG_KEY = "GameSettingData.replaceFuncTag";

  bool operator==(const GameSettingData&) const = default;
};

}  // namespace tessera
