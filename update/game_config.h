#pragma once
// GameConfig: the identifiers of the outside services. They are product
// settings, never literals of the source: the settings file
// "GameSettingDataV2" carries them in its member "services":
//
//   "services": {
//     "cloudDownloadDomain": "files.example.com",   // cloud storage download host
//     "cloudBucket": "game-uploads",                // cloud storage bucket
//     "analyticsAppId": "0123456789ABCDEF0123456789ABCDEF",  // 32 upper-case hex digits
//     "crashReportAppKey": "0a1b2c3d",              // 8 lower-case hex digits
//     "wechatAppId": "wx0123456789abcdef"           // 18 characters
//   }
//
// They are never written back by GameSetting::GetGameSettingJson (scripts
// read that text) and never logged. Absent values are empty. Static, main
// thread only; loaded by GameSetting::Setup.

#include <string>
#include <string_view>

#include "io/json_helper.h"

namespace tessera {

struct GameConfigData {
  std::string cloudDownloadDomain;
  std::string cloudBucket;
  std::string analyticsAppId;
  std::string crashReportAppKey;
  std::string wechatAppId;

  TESSERA_JSON_FIELDS(cloudDownloadDomain, cloudBucket, analyticsAppId, crashReportAppKey, wechatAppId)
  bool operator==(const GameConfigData&) const = default;
};

class GameConfig {
 public:
  static const std::string& CloudDownloadDomain() { return data().cloudDownloadDomain; }
  static const std::string& CloudBucket() { return data().cloudBucket; }
  static const std::string& AnalyticsAppId() { return data().analyticsAppId; }
  static const std::string& CrashReportAppKey() { return data().crashReportAppKey; }
  static const std::string& WeChatAppId() { return data().wechatAppId; }

  // Reads the member "services" of the settings text; a missing or
  // malformed member leaves every identifier empty (the reason is logged,
  // the values never are).
  static void Load(std::string_view settingsJson);
  static void Set(GameConfigData values);
  static const GameConfigData& data();
  static void Reset();
};

}  // namespace tessera
