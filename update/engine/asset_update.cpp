/*
 * Provides the services the update steps share: messages, retried fetches, signature checks, the
 * space check, clean-up and saving. Launch steps started here run inside Step, so a
 * ThrowFatalException anywhere below ends the step without its completion callback, after the
 * error handler has been told. Downloads, scripts and deferred resources are handed to the member
 * parts, which work on the same state_. Replaced files are released for deletion by a successful
 * blocking save of the resource configuration, so that save has to come first.
 */
#include "update/engine/asset_update.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "update/config_file.h"
#include "update/script_trial.h"
#include "update/engine/storage_room.h"
#include "update/engine/update_ticks.h"
#include "update/game_res_path.h"

namespace fs = std::filesystem;

namespace tessera {
namespace {

engine::Ref<AssetUpdate>& InstanceRef() {
  static engine::Ref<AssetUpdate> instance;
  return instance;
}

std::string TrueFalse(bool value) { return value ? "True" : "False"; }
std::string DataFile(std::string_view name) { return GameResPath::DataFile(name); }

}  // namespace

// Without a dialog function the question counts as accepted: `ok` runs at once and `cancel` is
// dropped, so an update without a user interface goes on.
void UpdateHost::Dialog(const std::string& message, Handler ok, Handler cancel, DialogPivot pivot,
                        const std::string& okLabel, const std::string& cancelLabel) const {
  if (showDialog) {
    showDialog(message, std::move(ok), std::move(cancel), pivot, okLabel, cancelLabel);
  } else if (ok) {
    ok();
  }
}

namespace {

// Registered by CreateInstance. The two flags are static and would otherwise carry over into the
// next engine of the same process.
void ResetAssetUpdate() {
  InstanceRef().reset();
  AssetUpdate::_isQuit = false;
  AssetUpdate::_cleanUpResFlag = false;
}

}  // namespace

AssetUpdate* AssetUpdate::Instance() { return InstanceRef().get(); }

AssetUpdate* AssetUpdate::CreateInstance() {
  if (AssetUpdate* live = Instance()) {
    GameDebug::LogError("AssetUpdate.Instance already exist");
    return live;
  }
  // The component needs a scene object, so without a current engine the result is null and callers
  // must check for it.
  if (!engine::Engine::TryCurrent()) return nullptr;
  engine::PerEngineReset<&ResetAssetUpdate>();
  auto* object = engine::SceneObject::Create("AssetUpdate");
  object->DontDestroyOnLoad();
  auto* made = object->AddComponent<AssetUpdate>();
  InstanceRef() = made;
  return made;
}

void AssetUpdate::SetLogHanlder(TextCallback logHandler, TextCallback onError) {
  _logMessageHandler = std::move(logHandler);
  _loadErrorHandler = std::move(onError);
}

void AssetUpdate::PrintInfo(std::string_view msg) {
  // Remembered for PrintProgress, which compares against the last text of either kind. A progress
  // line therefore shows again after another message has come between.
  _lastInfo = msg;
  GameDebug::Log(msg);
  if (_logMessageHandler) _logMessageHandler(std::string(msg));
}

void AssetUpdate::PrintProgress(std::string_view msg) {
  if (msg != _lastInfo) PrintInfo(msg);
}

void AssetUpdate::ReportError(const std::string& msg) {
  if (_loadErrorHandler) {
    _loadErrorHandler(msg);
  } else {
    PrintInfo(msg);
  }
}

void AssetUpdate::ThrowFatalException(const std::string& msg) {
  // Set before the handler is called, so a handler that asks fatalError() already sees true.
  state_._fatalError = true;
  ReportError(msg);
  throw FatalUpdateError(msg);
}

// Catches FatalUpdateError alone; other exceptions pass on to whoever runs the routine. The
// handler already has the message, so it is just logged here.
engine::Routine AssetUpdate::Step(engine::Routine body) {
  try {
    co_await std::move(body);
  } catch (const FatalUpdateError& e) {
    GameDebug::Log(std::string("update step stopped: ") + e.what());
  }
}

// 1572864 bytes at ratio 1 give "1.50" and then "1.5 MB". Zeros are trimmed only as far as the
// point, so "10.00" becomes "10." and then "10". A tiny negative size would read "-0" and is shown
// as 0.
std::string AssetUpdate::FormatBytes(int64_t bytes, float resRatio) {
  float megabytes = static_cast<float>(static_cast<double>(bytes) / resRatio / 1024.0 / 1024.0);
  std::string text = fmt::format("{:.2f}", megabytes);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  return text + " MB";
}

bool AssetUpdate::ValidateStorageSpace(int64_t needSize) {
  // The data folder's own file system on every platform; on phones the
  // facade's figure too, whichever is smaller.
  std::optional<int64_t> room = StorageRoom::FreeBytes(GameResPath::persistentDataPath());
  if (host_.IsMobile()) {
    int64_t facade = host_.AvailableStorageKiB() * 1024;
    // When the file system gives no figure, the host's alone decides.
    room = room ? std::min(*room, facade) : facade;
  }
  // Unknown free space counts as enough, so a failed query does not block the update.
  if (!room || *room >= needSize) return true;
  int64_t available = *room;
  // Names the missing amount, not the whole need: 300 MB needed with 100 MB free asks for 200 MB.
  std::string msg = fmt::format(fmt::runtime(host_.Localise("当前剩余手机空间不足，需要{0}，请清理手机空间再尝试。")),
                                FormatBytes(needSize - available, 1));
  GameDebug::LogError(msg);
  ReportError(msg);
  return false;
}

// ------------------------------------------------------------------ fetching

engine::Routine AssetUpdate::DownloadWithRetry(std::string url, FetchResult& out, int maxRetry, float retryDelay) {
  // The result is written through a reference, so the awaiting routine must keep `out` alive until
  // the fetch ends.
  co_await fetcher_.FetchWithRetry(std::move(url), out, maxRetry, retryDelay);
}

void AssetUpdate::DownloadWithRetry(std::string url, std::function<void(FetchResult&)> onFinish, TextCallback onError,
                                    int maxRetry, float retryDelay) {
  // The lambda captures nothing on purpose. It is a coroutine, and captures would live in the
  // closure object, which is gone when this method returns; parameters are kept in the routine's
  // own frame.
  auto body = [](AssetUpdate* self, std::string url, std::function<void(FetchResult&)> onFinish,
                 TextCallback onError, int maxRetry, float retryDelay) -> engine::Routine {
    FetchResult result;
    co_await self->DownloadWithRetry(url, result, maxRetry, retryDelay);
    if (result.ok) {
      if (onFinish) onFinish(result);
    } else if (onError) {
      onError(result.error);
    } else {
      GameDebug::LogError(result.error);
    }
  };
  StartRoutine(body(this, std::move(url), std::move(onFinish), std::move(onError), maxRetry, retryDelay));
}

void AssetUpdate::LoadFileByWWW(std::string url, std::function<void(FetchResult&)> onFinish, TextCallback onError,
                                int maxRetry, float retryDelay, bool converText) {
  if (url.empty()) {
    if (onError) onError("LoadFileByWWW:url is null");
    else GameDebug::LogError("LoadFileByWWW:url is null");
    return;
  }
  // Takes its values as parameters for the same reason as the callback form of DownloadWithRetry:
  // the routine outlives this lambda.
  auto body = [](AssetUpdate* self, std::string url, std::function<void(FetchResult&)> onFinish,
                 TextCallback onError, int maxRetry, float retryDelay, bool converText) -> engine::Routine {
    FetchResult result;
    co_await self->fetcher_.FetchWithRetry(url, result, maxRetry, retryDelay,
                                  RetryForm{.logFirst = false, .statusIsError = true, .htmlIsError = converText});
    if (result.ok) {
      if (onFinish) onFinish(result);
    } else if (onError) {
      onError(result.error);
    } else {
      GameDebug::LogError(result.error);
    }
  };
  StartRoutine(body(this, std::move(url), std::move(onFinish), std::move(onError), maxRetry, retryDelay, converText));
}

// ------------------------------------------------------------------ signatures

bool AssetUpdate::SignatureRequired() {
  if (settings_.SignaturesRequired()) return true;
  // Each document asks this question, so the flag keeps the warning to one per component.
  if (!unsignedWarned_) {
    unsignedWarned_ = true;
    GameDebug::LogWarning(
        "The update is unsigned: the build settings carry no manifest public key, so downloaded "
        "manifests are used without a signature check");
  }
  return false;
}

// Neither the URL nor the document is copied, so the caller must keep both alive while the
// signature is being fetched.
engine::Routine AssetUpdate::RequireSignature(const std::string& documentUrl, std::span<const uint8_t> document) {
  std::string problem;
  co_await CheckSignature(documentUrl, document, problem);
  if (!problem.empty()) ThrowFatalException(problem);
}

engine::Routine AssetUpdate::CheckSignature(const std::string& documentUrl, std::span<const uint8_t> document,
                                            std::string& problem) {
  problem.clear();
  if (!SignatureRequired()) co_return;
  // Signatures can be required while no key is usable. The document is then refused with the key
  // error, not accepted as unsigned.
  if (settings_.manifestPublicKeys.empty()) {
    problem = "Signature check failed: " + settings_.manifestKeyError;
    co_return;
  }
  std::string signatureUrl = documentUrl + std::string(ManifestSignature::SUFFIX);
  FetchResult signature;
  co_await fetcher_.FetchDocument(signatureUrl + "?ver=" + UpdateTicks(), signature);
  if (!signature.ok) {
    problem = "Signature check failed: " + documentUrl + " has no signature (" + signature.error + ")";
    co_return;
  }
  // An empty answer means the signature matched; otherwise the text says why it did not.
  std::string mismatch = ManifestSignature::VerifyAny(document, signature.text(), settings_.manifestPublicKeys);
  if (!mismatch.empty()) {
    problem = "Signature check failed: " + documentUrl + ": " + mismatch;
    co_return;
  }
  GameDebug::Log("Signature checked: " + documentUrl);
}

// ------------------------------------------------------------------ the parts' steps

void AssetUpdate::UpdateScript(Callback onFinish) { StartRoutine(Step(script_.UpdateScript(std::move(onFinish)))); }

void AssetUpdate::ValidateScript(Callback onFinish) { StartRoutine(Step(script_.ValidateScript(std::move(onFinish)))); }

void AssetUpdate::StartDownloadRes(const ResPatchInfo& resPatchInfo, Callback onFinish) {
  if (!state_._curResConfig) return;
  // A plan applies only to the version it starts from. With version 5 installed, a plan from 4 to
  // 6 is logged and skipped, yet onFinish still runs so the launch continues.
  if (resPatchInfo.CurVer != state_._curResConfig->Version) {
    GameDebug::LogError("取得的patchInfo与本地resConfig版本号不一致，可能生成patchInfo流程有问题，请检查");
    if (onFinish) onFinish();
    return;
  }
  // Equal versions normally leave nothing to do, but with minNeedUpdate set the deferred resources
  // are still to be fetched, so the batch runs anyway.
  if (resPatchInfo.EndVer == state_._curResConfig->Version && !state_.minNeedUpdate) {
    if (onFinish) onFinish();
    return;
  }
  batch_.RemoveOutdatedAsset(resPatchInfo);
  StartRoutine(Step(batch_.Download(resPatchInfo, std::move(onFinish))));
}

void AssetUpdate::OnCommonAssetsLoaded() {
  SetupMiniResDownloadInfo();
  SaveVersionConfig();
}

// ------------------------------------------------------------------ clean-up and saving

void AssetUpdate::CleanUpBundleResFolder() {
  // One try covers the whole sequence: the first removal that fails is logged and the steps after
  // it are skipped. Nothing is thrown to the caller, which may be the quit handler.
  try {
    struct Item {
      std::string_view name;
      const char* line;
    };
    for (const Item& item : {Item{GameResPath::SCRIPT_FILE, "GameResource:Remove scriptPath File: "},
                             Item{GameResPath::DATA_SCRIPT_FILE, "GameResource:Remove dataPath File: "},
                             Item{GameResPath::VERSIONCONFIG_FILE, "GameResource:Remove VersionConfig File: "},
                             Item{GameResPath::RESCONFIG_FILE, "GameResource:Remove ResConfig File: "},
                             Item{GameResPath::MINIRESCONFIG_FILE, "GameResource:Remove MiniResConfig File: "}}) {
      std::string path = DataFile(item.name);
      if (fs::is_regular_file(path)) {
        fs::remove(path);
        GameDebug::Log(item.line + path);
      }
    }
    const std::string& bundleRoot = GameResPath::bundleRoot();
    if (fs::exists(bundleRoot)) {
      fs::remove_all(bundleRoot);
      GameDebug::Log("GameResource:Remove GameRes Folder: " + bundleRoot);
    }
    // Needs no test for existence, since remove_all treats a missing path as nothing to remove.
    fs::remove_all(ResourceBatchDownloader::PartialRoot());
    ScriptTrial(GameResPath::persistentDataPath()).Forget();
    // The queued files went with the bundle folder, so their deletion must not be tried after a
    // later save.
    batch_.ForgetPendingDeletes();
    bool cleared = host_.clearCache && host_.clearCache();
    GameDebug::Log("GameResource:Clean Cache " + TrueFalse(cleared));
  } catch (const std::exception& e) {
    GameDebug::LogError(e.what());
  }
}

void AssetUpdate::CleanUpDllFolder() {
  try {
    std::string versionFile = DataFile("dllVersion.json");
    if (fs::is_regular_file(versionFile)) {
      fs::remove(versionFile);
      GameDebug::Log("GameResource:Remove DllVersion File: " + versionFile);
    }
    std::string backup = GameResPath::dllBackupRoot();
    if (fs::exists(backup)) {
      fs::remove_all(backup);
      GameDebug::Log("GameResource:Remove DllBackupRoot Folder: " + backup);
    }
    std::string dll = GameResPath::dllRoot();
    if (!dll.empty() && fs::exists(dll)) {
      fs::remove_all(dll);
      GameDebug::Log("GameResource:Remove DllRoot Folder: " + dll);
    }
  } catch (const std::exception& e) {
    GameDebug::LogError(e.what());
  }
}

void AssetUpdate::CleanUpResFolder() {
  // Cleared first, so the request is used up even if a removal below fails.
  _cleanUpResFlag = false;
  CleanUpBundleResFolder();
  CleanUpDllFolder();
}

void AssetUpdate::SaveResConfig() {
  if (!state_._curResConfig) return;
  // Created on first use and shared with SaveResConfigAsync. Both must use the same saver, because
  // its numbering keeps an older background state from replacing a newer one.
  if (!resConfigSaver_) resConfigSaver_ = std::make_unique<ConfigFileSaver>(DataFile(GameResPath::RESCONFIG_FILE));
  try {
    resConfigSaver_->SaveNow(state_._curResConfig->SerializeToMemoryStream());
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
    // Leaves before the flush: the file on disk may still name the replaced resources, so they
    // have to stay.
    return;
  }
  batch_.FlushPendingDeletes();
}

void AssetUpdate::SaveResConfigAsync() {
  if (!state_._curResConfig) return;
  if (!resConfigSaver_) resConfigSaver_ = std::make_unique<ConfigFileSaver>(DataFile(GameResPath::RESCONFIG_FILE));
  const ResConfig& config = *state_._curResConfig;
  // Capturing by reference works because SaveAsync calls the function before it returns. Pending
  // deletes are not flushed here, as the write may not have happened yet.
  resConfigSaver_->SaveAsync([&config] { return config.SerializeToMemoryStream(); });
}

void AssetUpdate::SaveMiniResConfig() {
  if (!state_._miniResConfig) return;
  try {
    state_._miniResConfig->SaveFile(DataFile(GameResPath::MINIRESCONFIG_FILE), true);
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
  }
}

void AssetUpdate::SaveMiniResConfigAsync() {
  if (!state_._miniResConfig) return;
  if (!miniResConfigSaver_) {
    miniResConfigSaver_ = std::make_unique<ConfigFileSaver>(DataFile(GameResPath::MINIRESCONFIG_FILE));
  }
  const MiniResConfig& mini = *state_._miniResConfig;
  // Hands over the plain JSON bytes; the saver compresses them, as its constructor does by
  // default.
  miniResConfigSaver_->SaveAsync([&mini] {
    std::string json = mini.ToJson(false);
    return std::vector<uint8_t>(json.begin(), json.end());
  });
}

void AssetUpdate::OnApplicationPause(bool paused) {
  // The system may end a paused app without a quit event, so a running batch saves its progress
  // here and waits for the write.
  if (paused && state_.isDownloadAsset) {
    SaveResConfig();
    SaveMiniResConfig();
  }
}

void AssetUpdate::OnApplicationQuit() {
  _isQuit = true;
  // Either cleans up or saves, not both: saving after the clean-up would put back the
  // configuration files just removed.
  if (_cleanUpResFlag) {
    CleanUpResFolder();
  } else {
    SaveResConfig();
    SaveMiniResConfig();
  }
  // Routines read the configuration, so they are stopped before it is released. Once it is gone,
  // the two resource configuration saves return at their first test.
  StopAllRoutines();
  state_._curResConfig.reset();
}

void AssetUpdate::OnDestroy() {
  // Worker jobs of this engine hold nothing of ours, but their results are
  // read by routines that are gone now; let them end before the state goes.
  if (auto* current = engine::Engine::TryCurrent()) current->workers().WaitIdle();
  // Clears the reference only if it still points here, so a different live instance keeps its
  // place.
  if (InstanceRef().get() == this) InstanceRef().reset();
}

}  // namespace tessera
