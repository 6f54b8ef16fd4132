/*
 * Builds version texts from two sources: the running client's numbers and those of the package's
 * build settings.
 */
#include "update/game_version.h"

#include "update/game_setting.h"

namespace tessera {
namespace {

// For example, 1, 21 and 305 give "1.21.305".
std::string Triple(int a, int b, int c) {
  return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

}  // namespace

// The package getters read the settings on each call, so they return 0 until GameSetting::Setup
// succeeds and again after GameSetting::Reset.
int GameVersion::packageDllVersion() {
  return GameSetting::_gameSettingData ? GameSetting::_gameSettingData->dllVersion : 0;
}
int GameVersion::packageResVersion() {
  return GameSetting::_gameSettingData ? GameSetting::_gameSettingData->resVersion : 0;
}
int GameVersion::packageSvnVersion() {
  return GameSetting::_gameSettingData ? GameSetting::_gameSettingData->svnVersion : 0;
}

std::string GameVersion::FullVersion() { return Triple(frameworkVersion, dllVersion, resVersion); }

std::string GameVersion::PackageFullVersion() {
  return Triple(frameworkVersion, packageDllVersion(), packageResVersion());
}

// Only these two numbers change at run time; the framework and dll versions are compile-time
// constants.
void GameVersion::Reset() {
  resVersion = 0;
  svnVersion = 0;
}

}  // namespace tessera
