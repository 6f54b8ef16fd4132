#pragma once
// UpdateState: what the update engine has learned and how far its download
// has come. The parts of the engine write it; the launcher, the asset
// manager's link and tests read it through AssetUpdate::state().

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "update/andriod_update_info.h"
#include "update/internal_res_config.h"
#include "update/mini_res_config.h"
#include "update/res_config.h"
#include "update/static_config.h"
#include "update/version_config.h"

namespace tessera {

enum class AutoUpgradeType : int { NONE = 0, WIFI = 1, ALL = 2 };

struct UpdateState {
  std::vector<std::string> _cdnUrls;
  std::optional<std::string> _cdnUrlRoot;
  int _cdnUrlIndex = 0;
  // Pre-supplied update information (the launcher loads it when the file exists).
  std::optional<AndriodUpdateInfo> andriodUpdateInfo;
  std::optional<StaticConfig> _staticConfig;
  std::string _staticConfigData;
  std::optional<VersionConfig> _versionConfig;
  std::optional<VersionConfig> _localVersionConfig;
  std::optional<ResConfig> _packageResConfig;
  std::optional<ResConfig> _curResConfig;
  internalResConfig _internalResConfig;
  std::optional<MiniResConfig> _miniResConfig;
  bool minNeedUpdate = false;
  bool _requestUpdateFlag = false;
  bool _fatalError = false;
  AutoUpgradeType AutoUpgrade = AutoUpgradeType::WIFI;

  // Download progress, of the batch and of the background downloads.
  bool isDownloadAsset = false;
  int _finishedCount = 0;
  int _downloadingCount = 0;  // files of the batch started and not yet ended
  int64_t _remainingSize = 0;

  float resRatio() const { return _versionConfig ? _versionConfig->resSize : 1.0f; }
};

}  // namespace tessera
