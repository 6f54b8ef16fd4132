#pragma once
// AssetUpdate: the update engine. The launcher drives it through a fixed
// sequence of steps (static configuration, reconciling the data folder with
// the package, the version manifest of the fastest CDN, the resource
// update with its batch download, the script update and its validation);
// each step is a routine of this component that resumes once per frame on
// the main thread and ends by calling its completion callback once, or, on
// a fatal error, by handing the message to the error handler instead.
// After the launch it serves the asset manager (AssetUpdateLink): the
// current resource configuration and the background download of deferred
// resources of a reduced package.
//
// Downloaded documents are checked before use when the build settings
// carry a manifest public key (UpdateSettings, settings/update.json): the
// version manifest, the static configuration, each resource configuration
// and the script manifest need a valid Ed25519 signature in the file of the
// same name with ".sig" appended (manifest_signature.h); resource files and
// script packages are then checked against the MD5 digests those documents
// publish. Without a key the documents are used as they come and one
// warning says that the update is unsigned.
//
// Files of the data folder are replaced atomically (a new file renamed over
// the old one), and a downloaded file that replaces an older one is deleted
// only once the saved configuration no longer names it, so a crash at any
// moment leaves a data folder that the next start can use and resume from.
//
// A component on the persistent scene object "AssetUpdate"
// (CreateInstance). Main thread only; its state is cleared with the engine.
//
// Driving it (the launcher; UpdateSequence runs the same steps headless):
//   auto* update = AssetUpdate::CreateInstance();
//   update->SetHost(host);                        // dialogs, analytics, network facts (update_host.h)
//   update->SetSettings(UpdateSettings::BuiltIn());
//   update->SetLogHanlder(showTip, showErrorDialog);  // "" = quit at once
//   assetManager->SetUpdateLink(update);          // host.enqueueBundle -> AssetManager::EnqueueBundle
//   LoadStaticConfig -> StartCheckOutGameRes -> FetchVersionConfig -> UpdateGameRes
//     -> UpdateGameVersion -> UpdateScript -> ValidateScript, each started from the
//     previous one's callback. A fatal error calls the error handler and no callback;
//     fatalError() then stays true. A batch keeps running after its fatal error until
//     its last transfer ends (isDownloadAsset false). Pause and quit save by themselves.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_update_link.h"
#include "script_package/lua_script.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "update/andriod_update_info.h"
#include "update/config_file_saver.h"
#include "update/engine/manifest_signature.h"
#include "update/engine/update_host.h"
#include "update/engine/update_settings.h"
#include "update/internal_res_config.h"
#include "update/mini_res_config.h"
#include "update/res_config.h"
#include "update/res_patch_info.h"
#include "update/script_version.h"
#include "update/static_config.h"
#include "update/version_config.h"

namespace tessera {

// Aborts the running step after ThrowFatalException; its text is the message.
class FatalUpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The end of one fetch with retries.
struct FetchResult {
  bool ok = false;             // a response arrived (neither a failure nor an error page)
  std::vector<uint8_t> bytes;  // the body when ok
  long status = 0;             // the HTTP status (0 for file URLs)
  std::string error;           // "Load url error:{url}" when not ok
  std::string text() const { return {bytes.begin(), bytes.end()}; }
};

enum class AutoUpgradeType : int { NONE = 0, WIFI = 1, ALL = 2 };

class AssetUpdate : public engine::Component, public AssetUpdateLink {
 public:
  static constexpr int MAX_RETRYCOUNT = 3;
  static constexpr int MAX_DOWNLOADCOUNT = 5;
  static constexpr float RETRY_DELAY_SECONDS = 2;
  using Callback = std::function<void()>;
  using TextCallback = std::function<void(const std::string& text)>;

  static AssetUpdate* Instance();
  // Makes the "AssetUpdate" object kept across scenes; a second call logs
  // "AssetUpdate.Instance already exist" and returns the existing one.
  static AssetUpdate* CreateInstance();

  static inline bool _isQuit = false;
  static inline bool _cleanUpResFlag = false;

  void SetHost(UpdateHost host) { host_ = std::move(host); }
  const UpdateHost& host() const { return host_; }
  void SetSettings(UpdateSettings settings) { settings_ = std::move(settings); }
  const UpdateSettings& settings() const { return settings_; }
  void SetLogHanlder(TextCallback logHandler, TextCallback onError);

  // ---- the launch steps (each calls its callback once; a fatal error ends it without calling)
  void LoadStaticConfig(bool isTestHttpRoot, Callback onFinish, TextCallback onError);
  void StartLoadPackageGameConfig(Callback onFinish);
  void StartCheckOutGameRes(std::function<void(bool needRestart)> onFinish);
  bool CheckBlackListUpdate();
  void FetchVersionConfig(bool isTestVersionConfig, Callback onFinish);
  // Code libraries are not updated on this platform: true at once, onFinish is never called.
  bool ValidateDllVersion(Callback onFinish);
  static bool IsSupportUpdateDllPlatform() { return false; }
  void UpdateGameRes(Callback onFinish);
  void UpdateScript(Callback onFinish);
  void ValidateScript(Callback onFinish);

  void UpdateGameVersion();
  std::string GetCenterServerUrl();
  void SaveVersionConfig();
  // The manifest saved at the previous start, or null.
  const VersionConfig* LocalVersionConfig();
  const VersionConfig* versionConfig() const { return _versionConfig ? &*_versionConfig : nullptr; }

  void MarkCleanUpResFlag() { _cleanUpResFlag = true; }
  void CleanUpBundleResFolder();
  void CleanUpDllFolder();
  void CleanUpResFolder();

  // Writes `msg` to the log and the log handler.
  void PrintInfo(std::string_view msg);
  // PrintInfo for a progress line, which frames repeat until it changes.
  void PrintProgress(std::string_view msg);
  // Sets the fatal flag, tells the error handler and aborts the running step.
  [[noreturn]] void ThrowFatalException(const std::string& msg);
  bool fatalError() const { return _fatalError; }

  // "{0:0.##} MB" of bytes / resRatio / 1024 / 1024.
  static std::string FormatBytes(int64_t bytes, float resRatio);
  bool ValidateStorageSpace(int64_t needSize);

  // ---- downloads
  // Fetch with retries, awaited by a routine of this component.
  engine::Routine DownloadWithRetry(std::string url, FetchResult& out, int maxRetry = MAX_RETRYCOUNT,
                                    float retryDelay = RETRY_DELAY_SECONDS);
  // The callback form: onFinish with the response, or onError with the message
  // (logged as an error without onError).
  void DownloadWithRetry(std::string url, std::function<void(FetchResult& response)> onFinish, TextCallback onError,
                         int maxRetry = MAX_RETRYCOUNT, float retryDelay = RETRY_DELAY_SECONDS);
  // The same through the engine's older request form (cloud-file
  // downloads): no first log line, HTTP error statuses fail an attempt, and
  // the error-page test only when `converText`. An empty `url` reports
  // "LoadFileByWWW:url is null" and fetches nothing.
  void LoadFileByWWW(std::string url, std::function<void(FetchResult& response)> onFinish, TextCallback onError,
                     int maxRetry = MAX_RETRYCOUNT, float retryDelay = RETRY_DELAY_SECONDS, bool converText = false);
  // Blocking fetch: throws std::runtime_error on any failure, a missing
  // content length or a body longer than announced.
  static std::vector<uint8_t> DownloadSync(const std::string& url);
  void StartDownloadRes(const ResPatchInfo& resPatchInfo, Callback onFinish);
  std::string GetCDNBundleRoot() const { return _cdnUrlRoot.value_or("") + "/res"; }

  // ---- deferred resources of a reduced package
  void SetupMiniResDownloadInfo();
  bool ValidateMiniRes(std::string_view bundleName) const override;
  void SlientDownloadMiniRes(const std::string& bundleName);
  // Stores bytes fetched by the blocking fetch (no zip extraction).
  void SaveMiniRes(const std::string& bundleName, std::span<const uint8_t> data, const std::string& url);

  // ---- AssetUpdateLink
  const ResConfig* curResConfig() const override { return _curResConfig ? &*_curResConfig : nullptr; }
  const internalResConfig* curInternalResConfig() const override {
    return _internalResConfig.empty() ? nullptr : &_internalResConfig;
  }
  void DownloadMiniResNow(std::string_view bundleName) override;
  void QueueMiniResDownload(const std::string& bundleName) override { SlientDownloadMiniRes(bundleName); }
  void OnCommonAssetsLoaded() override;

  // ---- saving the installation's state
  void SaveResConfig();
  void SaveResConfigAsync();
  void SaveMiniResConfig();
  void SaveMiniResConfigAsync();

  // ---- state (read by the launcher and tests)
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
  std::optional<ScriptVersion> _scriptPatchVersion;
  std::unique_ptr<LuaScript> _curScript;
  bool minNeedUpdate = false;
  bool _requestUpdateFlag = false;
  bool _fatalError = false;
  AutoUpgradeType AutoUpgrade = AutoUpgradeType::WIFI;
  bool isDownloadAsset = false;
  int _finishedCount = 0;
  int _downloadingCount = 0;  // files of the batch started and not yet ended
  // Network transfers of the running batch (at most MAX_DOWNLOADCOUNT); a
  // file being checked and stored no longer holds one.
  int transfersInFlight() const;
  int64_t _remainingSize = 0;
  std::set<std::string, std::less<>> _miniResDownloadingSet;
  int64_t _totalMiniResSize = 0;
  int64_t _remainMiniResSize = 0;

  Callback OnBeginResUpdate, OnFinishResUpdate, OnMinResUpdateBegin, OnMinResUpdateFinish;

  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  struct Batch;
  struct VersionRace;

  engine::Routine Step(engine::Routine body);
  engine::Routine Fetch(std::string url, FetchResult& out);
  struct RetryForm {
    bool logFirst = true;        // "DownloadWithRetry  {url}"
    bool statusIsError = true;   // an HTTP error status fails the attempt
    bool htmlIsError = true;     // an error page ends the fetch
  };
  engine::Routine FetchWithRetry(std::string url, FetchResult& out, int maxRetry, float retryDelay, RetryForm form);
  engine::Routine RequireSignature(const std::string& documentUrl, std::span<const uint8_t> document);
  bool SignatureRequired();

  engine::Routine LoadStaticConfigRoutine(bool isTestHttpRoot, Callback onFinish, TextCallback onError);
  void ProcessStaticConfig(const std::string& text, Callback onFinish, TextCallback onError);
  engine::Routine LoadPackageGameConfig(Callback onFinish);
  engine::Routine CheckOutGameRes(std::function<void(bool)> onFinish);
  engine::Routine FetchPackageResConfig(ResConfig& out, std::vector<uint8_t>* bytes);
  engine::Routine FetchVersionConfigRoutine(bool isTestVersionConfig, Callback onFinish);
  engine::Routine RaceCdn(std::shared_ptr<VersionRace> race, std::string root, std::string url);
  engine::Routine UpdateGameResRoutine(Callback onFinish);
  engine::Routine FetchLastestResConfig(Callback onFinish);
  void RemoveOutdatedAsset(const ResPatchInfo& plan);
  engine::Routine DownloadAssetBatch(ResPatchInfo plan, Callback onFinish);
  engine::Routine DownloadAssetTask(std::shared_ptr<Batch> batch, ResInfo newResInfo);
  void StartQueuedTransfers(const std::shared_ptr<Batch>& batch);
  void OnDownloadAssetFinish(const ResInfo& newResInfo);
  void RecordDownloaded(const ResInfo& newResInfo);
  void OnDownloadAssetError(const ResInfo& newResInfo, const std::string& error);
  void SweepDownloadFolder();
  void FlushPendingDeletes();

  engine::Routine FetchScriptVersion();
  engine::Routine CopyPackageScript();
  engine::Routine UpdateScriptRoutine(Callback onFinish);
  engine::Routine DownloadPatches(std::vector<ScriptInfo> queue, int64_t totalSize, Callback onFinish);
  engine::Routine ValidateScriptRoutine(Callback onFinish);

  engine::Routine SlientDownloadRoutine(std::string bundleName);
  engine::Routine DownloadMiniResTask(std::string remoteRoot, std::string bundleName);
  engine::Routine StoreMiniRes(std::string bundleName, std::vector<uint8_t> data, std::string url);
  void OnSaveMiniResFinish(const std::string& bundleName);

  UpdateHost host_;
  UpdateSettings settings_ = UpdateSettings::BuiltIn();
  TextCallback _logMessageHandler;
  std::string _lastInfo;  // the last text PrintInfo showed
  TextCallback _loadErrorHandler;
  bool unsignedWarned_ = false;
  std::vector<std::string> pendingDeletes_;  // old files, deleted once the saved configuration drops them
  std::unique_ptr<ConfigFileSaver> resConfigSaver_;
  std::unique_ptr<ConfigFileSaver> miniResConfigSaver_;
  bool localVersionLoaded_ = false;
  std::weak_ptr<Batch> batch_;
};

}  // namespace tessera
