#pragma once
// GameResPath: the folders and fixed file names of the update system.
//
// Folders are computed from the current engine's application on first use
// and cached until the engine is torn down:
//   persistentDataPath  the writable data folder (the engine's
//                       per-application folder; the desktop player is
//                       given it on its command line)
//   bundleRoot          persistentDataPath + "/gameres": downloaded resources
//   packageBundleRoot   the package's built-in folder + "/gameres"
//   packageResUrlRoot   the package's built-in folder as a URL: on Android
//                       the folder itself, on Windows "file:///" + folder,
//                       elsewhere "file://" + folder
//   dllBackupRoot       persistentDataPath + "/BackupDll" (not cached)
//   dllRoot             on Android the platform facade's internal storage
//                       path + "/dlls" (cached); elsewhere
//                       persistentDataPath + "/Managed" (not cached)
// Paths never end with "/". Main thread.

#include <functional>
#include <string>
#include <string_view>

namespace tessera {

class GameResPath {
 public:
  static constexpr std::string_view STATICCONFIG_FILE = "staticconfig.txt";
  static constexpr std::string_view STATICCONFIG_FILE_Test = "staticconfig_test.txt";
  static constexpr std::string_view VERSIONCONFIG_FILE = "versionConfig.json";
  static constexpr std::string_view RESCONFIG_FILE = "resConfig.jz";
  static constexpr std::string_view INTERNAL_RESCONFIG_FILE = "internalResConfig.jz";
  static constexpr std::string_view MINIRESCONFIG_FILE = "miniResConfig.jz";
  static constexpr std::string_view SCRIPT_FILE = "script";
  static constexpr std::string_view DATA_SCRIPT_FILE = "data";
  static constexpr std::string_view BUNDLE_ROOT = "gameres";
  static constexpr std::string_view REPLACETEXTURE_ROOT = "Textures";
  static constexpr std::string_view RESCONFIG_ROOT = "resconfig";
  static constexpr std::string_view SCRIPT_ROOT = "script";
  static constexpr std::string_view REMOTE_BUNDLE_ROOT = "res";
  static constexpr std::string_view AllShaderBundleName = "common/allshader";
  // Further files of the data folder.
  static constexpr std::string_view FIRSTRUN_FILE = "firstrun";
  static constexpr std::string_view ANDROID_UPDATE_INFO_FILE = "andriodUpdateInfo.json";
  static constexpr std::string_view LOG_ROOT = "Log";
  static constexpr std::string_view DATA_OUT_ROOT = "dataout";

  static const std::string& persistentDataPath();
  static const std::string& bundleRoot();
  static const std::string& packageBundleRoot();
  static const std::string& packageResUrlRoot();
  static std::string dllBackupRoot();
  static std::string dllRoot();

  // "file:///" + path on Windows (editor and player), "file://" + path elsewhere.
  static std::string GetLocalFileUrl(std::string_view filePath);

  // `name` inside the data folder ("{data}/{name}").
  static std::string DataFile(std::string_view name);

  // Where dllRoot finds the internal storage path on Android (the platform
  // facade installs its query at set-up). Without one the path is empty.
  static void SetInternalStoragePathSource(std::function<std::string()> source);

  // Forgets every cached folder (engine tear-down).
  static void Reset();
};

}  // namespace tessera
