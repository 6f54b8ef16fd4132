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
// The component runs the launch steps and delegates the rest to its parts:
// UpdateFetcher (every download), ResourceBatchDownloader (the batch),
// ScriptPatcher (the script update), DeferredResourceDownloader (deferred
// resources); what they learn is the UpdateState that state() shows.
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
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_update_link.h"
#include "engine/routine/routine.h"
#include "engine/scene/component.h"
#include "update/config_file_saver.h"
#include "update/engine/deferred_resource_downloader.h"
#include "update/engine/resource_batch_downloader.h"
#include "update/engine/script_patcher.h"
#include "update/engine/update_fetcher.h"
#include "update/engine/update_host.h"
#include "update/engine/update_settings.h"
#include "update/engine/update_state.h"
#include "update/res_patch_info.h"

namespace tessera {

// Aborts the running step after ThrowFatalException; its text is the message.
class FatalUpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AssetUpdate : public engine::Component, public AssetUpdateLink {
 public:
  static constexpr int MAX_RETRYCOUNT = UpdateFetcher::MAX_RETRYCOUNT;
  static constexpr int MAX_DOWNLOADCOUNT = ResourceBatchDownloader::MAX_DOWNLOADCOUNT;
  static constexpr float RETRY_DELAY_SECONDS = UpdateFetcher::RETRY_DELAY_SECONDS;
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
  // Pre-supplied update information (the launcher loads it when the file exists).
  void SetAndriodUpdateInfo(std::optional<AndriodUpdateInfo> info) { state_.andriodUpdateInfo = std::move(info); }

  const UpdateState& state() const { return state_; }
  UpdateFetcher& fetcher() { return fetcher_; }
  const DeferredResourceDownloader& deferredDownloads() const { return deferred_; }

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
  const VersionConfig* versionConfig() const { return state_._versionConfig ? &*state_._versionConfig : nullptr; }

  void MarkCleanUpResFlag() { _cleanUpResFlag = true; }
  void CleanUpBundleResFolder();
  void CleanUpDllFolder();
  void CleanUpResFolder();

  // Writes `msg` to the log and the log handler.
  void PrintInfo(std::string_view msg);
  // PrintInfo for a progress line, which frames repeat until it changes.
  void PrintProgress(std::string_view msg);
  // Hands `msg` to the error handler ("" = quit at once), or PrintInfo without one.
  void ReportError(const std::string& msg);
  // Asks the error handler to quit at once (an empty message).
  void RequestQuit() {
    if (_loadErrorHandler) _loadErrorHandler("");
  }
  // Sets the fatal flag, tells the error handler and aborts the running step.
  [[noreturn]] void ThrowFatalException(const std::string& msg);
  bool fatalError() const { return state_._fatalError; }
  // Fatal unless `document` (downloaded from `documentUrl`) carries a valid
  // signature, when the settings require one.
  engine::Routine RequireSignature(const std::string& documentUrl, std::span<const uint8_t> document);
  // The same check without stopping the update: `problem` says why the
  // document is refused (empty when it passes or signatures are off).
  engine::Routine CheckSignature(const std::string& documentUrl, std::span<const uint8_t> document,
                                 std::string& problem);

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
  static std::vector<uint8_t> DownloadSync(const std::string& url) { return UpdateFetcher::FetchBlocking(url); }
  void StartDownloadRes(const ResPatchInfo& resPatchInfo, Callback onFinish);
  std::string GetCDNBundleRoot() const { return state_._cdnUrlRoot.value_or("") + "/res"; }
  // Network transfers of the running batch (at most MAX_DOWNLOADCOUNT); a
  // file being checked and stored no longer holds one.
  int transfersInFlight() const { return batch_.transfersInFlight(); }

  // ---- deferred resources of a reduced package
  void SetupMiniResDownloadInfo() { deferred_.Setup(); }
  bool ValidateMiniRes(std::string_view bundleName) const override { return deferred_.Validate(bundleName); }
  void SlientDownloadMiniRes(const std::string& bundleName) { deferred_.Queue(bundleName); }
  // Stores bytes fetched by the blocking fetch (no zip extraction).
  void SaveMiniRes(const std::string& bundleName, std::span<const uint8_t> data, const std::string& url) {
    deferred_.Save(bundleName, data, url);
  }

  // ---- AssetUpdateLink
  const ResConfig* curResConfig() const override { return state_._curResConfig ? &*state_._curResConfig : nullptr; }
  const internalResConfig* curInternalResConfig() const override {
    return state_._internalResConfig.empty() ? nullptr : &state_._internalResConfig;
  }
  void DownloadMiniResNow(std::string_view bundleName) override { deferred_.DownloadNow(bundleName); }
  void QueueMiniResDownload(const std::string& bundleName) override { SlientDownloadMiniRes(bundleName); }
  void OnCommonAssetsLoaded() override;

  // ---- saving the installation's state
  void SaveResConfig();
  void SaveResConfigAsync();
  void SaveMiniResConfig();
  void SaveMiniResConfigAsync();

  Callback OnBeginResUpdate, OnFinishResUpdate, OnMinResUpdateBegin, OnMinResUpdateFinish;

  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  struct VersionRace;

  // Runs a launch step; a fatal error ends it.
  engine::Routine Step(engine::Routine body);
  bool SignatureRequired();

  engine::Routine LoadStaticConfigRoutine(bool isTestHttpRoot, Callback onFinish, TextCallback onError);
  void ProcessStaticConfig(const std::string& text, Callback onFinish, TextCallback onError);
  engine::Routine LoadPackageGameConfig(Callback onFinish);
  engine::Routine CheckOutGameRes(std::function<void(bool)> onFinish);
  engine::Routine FetchVersionConfigRoutine(bool isTestVersionConfig, Callback onFinish);
  engine::Routine RaceCdn(std::shared_ptr<VersionRace> race, std::string root, std::string url);
  engine::Routine UpdateGameResRoutine(Callback onFinish);
  engine::Routine FetchLastestResConfig(Callback onFinish);

  UpdateHost host_;
  UpdateSettings settings_ = UpdateSettings::BuiltIn();
  TextCallback _logMessageHandler;
  std::string _lastInfo;  // the last text PrintInfo showed
  TextCallback _loadErrorHandler;
  bool unsignedWarned_ = false;
  bool localVersionLoaded_ = false;
  std::unique_ptr<ConfigFileSaver> resConfigSaver_;
  std::unique_ptr<ConfigFileSaver> miniResConfigSaver_;
  UpdateState state_;
  UpdateFetcher fetcher_{settings_};
  ResourceBatchDownloader batch_{*this, state_};
  ScriptPatcher script_{*this, state_};
  DeferredResourceDownloader deferred_{*this, state_};
};

}  // namespace tessera
