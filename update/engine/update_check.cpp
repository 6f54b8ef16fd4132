// The launch steps up to the resource update: the static configuration,
// the data folder reconciled with the package, the version manifest of the
// fastest CDN and the decision whether resources need an update.

#include <fmt/format.h>

#include <filesystem>

#include "io/byte_array.h"
#include "io/file_io.h"
#include "io/http/http_controller.h"
#include "logging/game_debug.h"
#include "update/config_file.h"
#include "update/engine/asset_update.h"
#include "update/engine/manifest_freshness.h"
#include "update/engine/package_document.h"
#include "update/engine/staged_rollout.h"
#include "update/engine/update_ticks.h"
#include "update/game_res_path.h"
#include "update/game_setting.h"
#include "update/game_version.h"

namespace fs = std::filesystem;

namespace tessera {
namespace {

std::string TrueFalse(bool value) { return value ? "True" : "False"; }
std::string DataFile(std::string_view name) { return GameResPath::DataFile(name); }
std::string PackageUrl(std::string_view name) { return GameResPath::packageResUrlRoot() + "/" + std::string(name); }

// Waits for the callbacks of an HttpController download.
struct HttpOp : engine::AsyncOperation {
  // Unset means the request failed; set but empty means it was answered without content.
  // LoadStaticConfigRoutine reports the two differently.
  std::optional<std::vector<uint8_t>> bytes;
  std::string error;
};

}  // namespace

// ------------------------------------------------------------------ static configuration

void AssetUpdate::LoadStaticConfig(bool isTestHttpRoot, Callback onFinish, TextCallback onError) {
  StartRoutine(Step(LoadStaticConfigRoutine(isTestHttpRoot, std::move(onFinish), std::move(onError))));
}

// Takes its arguments by value because the coroutine outlives the call that started it. The text
// comes from an earlier download or from the configuration server, and both ways end in
// ProcessStaticConfig, which calls back.
engine::Routine AssetUpdate::LoadStaticConfigRoutine(bool isTestHttpRoot, Callback onFinish, TextCallback onError) {
  std::string file(isTestHttpRoot ? GameResPath::STATICCONFIG_FILE_Test : GameResPath::STATICCONFIG_FILE);
  GameDebug::Log("LoadStaticConfig");
  GameDebug::Log("staticConfigFile:" + file + " isTestHttpRoot" + TrueFalse(isTestHttpRoot));
  // The test root skips this shortcut and always downloads.
  if (state_.andriodUpdateInfo && state_.andriodUpdateInfo->cndUrls && !isTestHttpRoot) {
    GameDebug::Log("andriod 已经下载过不再重新获取");
    ProcessStaticConfig(*state_.andriodUpdateInfo->cndUrls, onFinish, onError);
    co_return;
  }
  GameSetting::CONFIG_SERVER = fmt::format("{0}/{1}/{2}", isTestHttpRoot ? GameSetting::TestHttpRoot : GameSetting::HttpRoot,
                                           GameSetting::ResDir, GameSetting::PlatformTypeName);
  // The plain name is kept apart from the request URL: the changing query belongs only to the
  // request, while the signature check takes the document's own name.
  std::string document = fmt::format("{0}/servers/{1}", GameSetting::CONFIG_SERVER, file);
  std::string url = document + "?ver=" + UpdateTicks();
  GameDebug::Log("LoadStaticConfig url= " + url);
  // Shared with both callbacks, so the operation stays alive for whichever of them runs.
  auto op = std::make_shared<HttpOp>();
  bool started = HttpController::Instance().DownLoad(
      url,
      [op](std::shared_ptr<ByteArray> bytes) {
        // A null body becomes an empty vector, so it ends in the empty-document error below and
        // not in the failed-request one.
        op->bytes = bytes ? bytes->bytes() : std::vector<uint8_t>{};
        op->MarkDone();
      },
      {},
      [op](const std::exception& e) {
        op->error = e.what();
        op->MarkDone();
      },
      false, HttpController::ConnectionType::Short_Connect, std::nullopt, settings_.maxDocumentBytes);
  // A refused request (no HTTP controller, no host) calls no callback.
  if (!started && !op->isDone()) {
    // Without marking it done here, the co_await below would wait forever. The isDone test keeps
    // the outcome of a callback that already ran inside DownLoad.
    op->error = "the request was not started";
    op->MarkDone();
  }
  co_await op;
  if (!op->bytes) {
    GameDebug::Log("LoadStaticConfig error: " + op->error);
    if (onError) onError(fmt::format(fmt::runtime(host_.Localise("{0}加载出错，请重试")), url));
    co_return;
  }
  if (op->bytes->empty()) {
    if (onError) onError(host_.Localise("加载游戏配置信息失败"));
    co_return;
  }
  // Comes before ProcessStaticConfig, which both saves and parses the text, so neither happens
  // ahead of the signature check.
  co_await RequireSignature(document, *op->bytes);
  ProcessStaticConfig(std::string(op->bytes->begin(), op->bytes->end()), onFinish, onError);
}

// Takes over a configuration text and resets the state that hangs on it. If parsing fails, it
// returns before touching state_, so an earlier configuration stays in force and only onError is
// called.
void AssetUpdate::ProcessStaticConfig(const std::string& text, Callback onFinish, TextCallback onError) {
  try {
    WriteConfigFile(DataFile(GameResPath::STATICCONFIG_FILE), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), false);
  } catch (const std::exception& e) {
    // A failed write is only logged, because this run goes on with the text in memory.
    GameDebug::LogException(e);
  }
  auto parsed = StaticConfig::Parse(text);
  if (!parsed) {
    GameDebug::Log("StaticConfig: " + parsed.error());
    if (onError) onError(host_.Localise("加载游戏配置信息失败"));
    return;
  }
  state_._staticConfig = std::move(parsed.value());
  state_._staticConfigData = text;
  // Receives a pointer into state_, so the configuration has to be stored first. The CDN list is
  // taken after this setup, and FetchVersionConfigRoutine later races the entries of that list.
  GameSetting::SetupServerUrlConfig(&*state_._staticConfig);
  state_._cdnUrls = GameSetting::PlatformResPathList();
  // Consent to a download given earlier does not carry over: without this reset,
  // FetchLastestResConfig would skip its question outside Wi-Fi.
  state_._requestUpdateFlag = false;
  state_._fatalError = false;
  if (onFinish) onFinish();
}

bool AssetUpdate::CheckBlackListUpdate() {
  // Answers true while no static configuration is loaded. Otherwise only update type 1 for this
  // build counts, and a host without buildIdentity is judged by a default one.
  if (!state_._staticConfig) return true;
  BuildIdentity build = host_.buildIdentity ? host_.buildIdentity() : BuildIdentity{};
  return state_._staticConfig->UpdateType(build) == 1;
}

std::string AssetUpdate::GetCenterServerUrl() {
  if (!state_._staticConfig) return "";
  BuildIdentity build = host_.buildIdentity ? host_.buildIdentity() : BuildIdentity{};
  return state_._staticConfig->CenterServerUrl(build);
}

// ------------------------------------------------------------------ package and data folder

void AssetUpdate::StartLoadPackageGameConfig(Callback onFinish) {
  StartRoutine(Step(LoadPackageGameConfig(std::move(onFinish))));
}

namespace {

// The resource configuration of the package, kept in `out`.
PackageDocument ResConfigDocument(std::optional<ResConfig>& out, const UpdateHost& host) {
  // The returned document holds references to out and host, so both must outlive it. Its parse
  // step returns an empty string for success or the error text, and leaves out untouched on
  // failure.
  return PackageDocument{
      .parse =
          [&out](std::span<const uint8_t> bytes) {
            auto parsed = ResConfig::ReadFile(bytes, true);
            if (!parsed) return parsed.error();
            out = std::move(parsed.value());
            return std::string();
          },
      .unreadable = [&host](const std::string&, const std::string&) { return host.Localise("包内资源配置信息丢失"); },
  };
}

}  // namespace

// Makes the resource configuration available in memory, then handles the package script, and calls
// onFinish only after both.
engine::Routine AssetUpdate::LoadPackageGameConfig(Callback onFinish) {
  PackageDocument document = ResConfigDocument(state_._curResConfig, host_);
  co_await ReadOrFetchPackageDocument(*this, GameResPath::RESCONFIG_FILE, document);
  if (document.fromPackage) {
    try {
      // Writes the package's bytes as they came, with no reserialising. A failed write is only
      // logged, since the parsed configuration is already in state_.
      WriteConfigFile(DataFile(GameResPath::RESCONFIG_FILE), document.packageBytes, false);
    } catch (const std::exception& e) {
      GameDebug::LogException(e);
    }
  }
  co_await script_.CopyPackageScript();
  if (onFinish) onFinish();
}

void AssetUpdate::StartCheckOutGameRes(std::function<void(bool)> onFinish) {
  StartRoutine(Step(CheckOutGameRes(std::move(onFinish))));
}

namespace {

// Temporary files of replacing writes that a killed run left behind.
bool IsStaleTempFile(const fs::path& path) {
  std::string name = path.filename().string();
  // At least one digit or underscore must follow the last .tmp, and nothing else. For
  // resConfig.jz.tmp12_3 the rest is 12_3, so it matches; a.tmp has no rest and a.tmp1.jz has
  // other characters, so both are kept.
  size_t at = name.rfind(".tmp");
  if (at == std::string::npos || at + 4 >= name.size()) return false;
  for (size_t i = at + 4; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i])) && name[i] != '_') return false;
  }
  return true;
}

void RemoveStaleTempFiles(const fs::path& folder) {
  std::error_code ec;
  // Looks only at the folder itself, not below it. A failed removal does not end the loop, because
  // a successful increment clears the error code again before the condition is tested.
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && IsStaleTempFile(it->path())) fs::remove(it->path(), ec);
  }
}

}  // namespace

engine::Routine AssetUpdate::CheckOutGameRes(std::function<void(bool)> onFinish) {
  // Done before this routine writes anything, so none of its own temporary files can be caught.
  RemoveStaleTempFiles(GameResPath::persistentDataPath());
  {
    // The inner block frees the fetched bytes before the later documents load; otherwise they
    // would stay in the coroutine frame until the end.
    FetchResult fetched;
    co_await fetcher_.Fetch(PackageUrl(GameResPath::INTERNAL_RESCONFIG_FILE), fetched);
    // Cleared first and filled only by a good answer, so a package without this file leaves it
    // empty and the launch goes on.
    state_._internalResConfig = {};
    if (fetched.ok) {
      auto parsed = internalResConfig::ReadFile(fetched.bytes, true);
      if (parsed) state_._internalResConfig = std::move(parsed.value());
    }
    GameDebug::Log("CheckInteralResConfig:" + TrueFalse(state_._internalResConfig.empty()));
  }
  PrintInfo(host_.Localise("验证游戏资源完整性"));
  // The package's own configuration is the yardstick for the data folder. The comparison below
  // dereferences it, so the routine counts on it being filled when the fetch returns.
  PackageDocument package = ResConfigDocument(state_._packageResConfig, host_);
  co_await FetchPackageDocument(*this, GameResPath::RESCONFIG_FILE, package);

  std::string resConfigPath = DataFile(GameResPath::RESCONFIG_FILE);
  // Drops what LoadPackageGameConfig may have left in memory, so the file in the data folder
  // decides.
  state_._curResConfig.reset();
  if (fs::exists(resConfigPath)) {
    std::optional<ResConfig> local;
    // A read that throws and a parse that fails both leave local empty, and the package copy then
    // takes over.
    try {
      auto parsed = ResConfig::ReadFile(ReadFileBytes(resConfigPath), true);
      if (parsed) local = std::move(parsed.value());
    } catch (const std::exception&) {
    }
    if (local) state_._curResConfig = std::move(local);
    else GameDebug::LogError("包外resConfig已损坏,将会重新从包内拷贝出去");
  }
  // Tests for a different build time, not a newer one. Saved 1000 against packaged 2000 resets the
  // data folder, and so does 2000 against 1000; equal times keep what was downloaded.
  if (!state_._curResConfig || state_._curResConfig->BuildTime != state_._packageResConfig->BuildTime) {
    GameDebug::Log("包内资源更新,清空包外资源,重新拷贝包内resConfig到包外!!!!");
    // Clearing comes before saving. If the run dies in between, the saved configuration still
    // fails the test above, or is gone, and the next launch repeats the reset.
    CleanUpBundleResFolder();
    // Parsing the bytes again gives the current configuration its own copy, so later changes to it
    // do not reach _packageResConfig. The result is unwrapped unchecked because the same bytes
    // were already parsed for that one.
    auto fresh = ResConfig::ReadFile(package.packageBytes, true);
    state_._curResConfig = std::move(fresh.value());
    SaveResConfig();
  }
  if (state_._curResConfig->isMiniRes) {
    // Forgets an earlier list, so the patch plan cannot be built from stale entries.
    state_._miniResConfig.reset();
    PackageDocument deferred{
        .parse =
            [this](std::span<const uint8_t> bytes) {
              auto parsed = MiniResConfig::ReadFile(bytes, true);
              if (!parsed) return parsed.error();
              state_._miniResConfig = std::move(parsed.value());
              return std::string();
            },
        .unreadable = [](const std::string& url,
                         const std::string& reason) { return fmt::format("Load url:{0}\nerror:{1}", url, reason); },
    };
    co_await ReadOrFetchPackageDocument(*this, GameResPath::MINIRESCONFIG_FILE, deferred);
    // A list that came from the package is saved to the data folder, which gives the installation
    // a copy of its own to keep.
    if (deferred.fromPackage) {
      SaveMiniResConfig();
      GameDebug::Log("拷贝包内miniResConfig到包外");
    }
  }
  if (onFinish) onFinish(false);
}

// ------------------------------------------------------------------ version manifest

struct AssetUpdate::VersionRace {
  // Counts the CDNs at the start. The race is lost once failed reaches this number, and an empty
  // list is lost at once.
  size_t total = 0;
  size_t failed = 0;
  bool won = false;
  std::string root;
  std::string document;
  // Meaningful, like root and document, only once won is true.
  FetchResult answer;
  std::string lastError;
};

void AssetUpdate::FetchVersionConfig(bool isTestVersionConfig, Callback onFinish) {
  StartRoutine(Step(FetchVersionConfigRoutine(isTestVersionConfig, std::move(onFinish))));
}

// One runner per CDN. The race is held by shared_ptr because slower runners may still be waiting
// after FetchVersionConfigRoutine has moved on.
engine::Routine AssetUpdate::RaceCdn(std::shared_ptr<VersionRace> race, std::string root, std::string document) {
  FetchResult result;
  co_await fetcher_.FetchDocument(document + "?ver=" + UpdateTicks(), result);
  if (!result.ok) {
    // Counted for each failure, even one that arrives after another CDN has won.
    ++state_._cdnUrlIndex;
    ++race->failed;
    race->lastError = result.error;
    co_return;
  }
  if (race->won) co_return;  // a faster CDN answered first
  // No co_await separates this from the fields below, so the waiting routine, which looks once per
  // frame, finds the answer complete.
  race->won = true;
  race->root = std::move(root);
  race->document = std::move(document);
  race->answer = std::move(result);
}

// Starts all CDN requests together and polls until one wins or all have failed. With three CDNs,
// two failures still leave it waiting for the third. The winner's manifest is then checked and
// stored before onFinish runs.
engine::Routine AssetUpdate::FetchVersionConfigRoutine(bool isTestVersionConfig, Callback onFinish) {
  PrintInfo(host_.Localise("检查游戏版本更新"));
  host_.Step("GameLauncher", "DownloadVersionConfig 4");
  std::string file = isTestVersionConfig ? VersionConfig::GetTestFileName() : VersionConfig::GetFileName();
  auto race = std::make_shared<VersionRace>();
  race->total = state_._cdnUrls.size();
  for (const std::string& root : state_._cdnUrls) StartRoutine(RaceCdn(race, root, root + "/" + file));
  while (!race->won && race->failed < race->total) co_await engine::NextFrame{};
  if (!race->won) {
    // Shows only the error of the CDN that failed last.
    ThrowFatalException(fmt::format(fmt::runtime(host_.Localise("游戏资源加载失败，请重试\n{0}")), race->lastError));
  }
  // Kept for the rest of the update: FetchLastestResConfig builds its address from this root.
  state_._cdnUrlRoot = race->root;
  GameDebug::Log("current cdn:" + race->root);
  host_.Step("GameLauncher", "DownloadVersionConfig 5");
  host_.Step("cdn", "cdn: " + race->root);
  FetchResult answer = std::move(race->answer);
  // The signature is checked against the raw bytes before they are parsed.
  co_await RequireSignature(race->document, answer.bytes);
  auto parsed = VersionConfig::Parse(answer.text());
  if (!parsed) ThrowFatalException("VersionConfig is null");
  state_._versionConfig = std::move(parsed.value());
  GameDebug::Log("CDN_VersionConfig:\n" + state_._versionConfig->ToString());
  if (settings_.SignaturesRequired()) {
    // Judged against the installed version, with 0 standing in when no configuration is loaded. A
    // non-empty text is the reason to stop the launch.
    std::string stale = ManifestFreshness::Problem(*state_._versionConfig,
                                                   state_._curResConfig ? state_._curResConfig->Version : 0,
                                                   ManifestFreshness::NowUnixSeconds());
    if (!stale.empty()) ThrowFatalException(stale);
  }
  if (state_._versionConfig->rollout) {
    // Runs before onFinish, so UpdateGameResRoutine makes its decision on the manifest as the
    // staged rollout leaves it.
    std::string device = StagedRollout::DeviceId(host_.deviceId ? host_.deviceId() : "", GameResPath::persistentDataPath());
    StagedRollout::HoldBack(*state_._versionConfig, device, state_._curResConfig ? state_._curResConfig->Version : 0);
  }
  if (onFinish) onFinish();
}

void AssetUpdate::SaveVersionConfig() {
  if (!state_._versionConfig) return;
  try {
    // Failing to save is logged and does not stop the update.
    state_._versionConfig->SaveFile(DataFile(GameResPath::VERSIONCONFIG_FILE));
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
  }
}

const VersionConfig* AssetUpdate::LocalVersionConfig() {
  if (!localVersionLoaded_) {
    // Set before reading, so a failed read is not tried again here, and a manifest saved after the
    // first call does not replace the one returned. The pointer refers into state_.
    localVersionLoaded_ = true;
    auto read = VersionConfig::ReadFile(DataFile(GameResPath::VERSIONCONFIG_FILE));
    if (read) state_._localVersionConfig = std::move(read.value());
  }
  return state_._localVersionConfig ? &*state_._localVersionConfig : nullptr;
}

bool AssetUpdate::ValidateDllVersion(Callback) { return true; }

void AssetUpdate::UpdateGameVersion() {
  // Without a configuration, the global version numbers keep their previous values.
  if (!state_._curResConfig) return;
  GameVersion::resVersion = state_._curResConfig->Version;
  GameVersion::svnVersion = state_._curResConfig->svnVersion;
}

// ------------------------------------------------------------------ resource update decision

void AssetUpdate::UpdateGameRes(Callback onFinish) { StartRoutine(Step(UpdateGameResRoutine(std::move(onFinish)))); }

engine::Routine AssetUpdate::UpdateGameResRoutine(Callback onFinish) {
  // The configuration comes from the data folder steps and the manifest from FetchVersionConfig,
  // so both must have finished before this.
  if (!state_._curResConfig || !state_._versionConfig) ThrowFatalException("UpdateGameRes: no resource configuration or manifest");
  if (state_._curResConfig->isMiniRes) {
    // Shared between the two button callbacks and this coroutine, which checks it once per frame
    // and goes no further until a button is pressed.
    auto answered = std::make_shared<bool>(false);
    host_.Dialog(
        host_.Localise("是否现在下载大约300m游戏资源？立即开玩，资源会在后台下载，游戏速度会变慢。"),
        [this, answered] {
          // Forces the fetch below even when the versions are equal. Choosing to play leaves the
          // flag alone, so only a newer version then leads to a download.
          state_.minNeedUpdate = true;
          host_.Step("miniUpdate", "download");
          *answered = true;
        },
        [this, answered] {
          host_.Step("miniUpdate", "play");
          *answered = true;
        },
        DialogPivot::Left, host_.Localise("现在下载"), host_.Localise("立即开玩"));
    while (!*answered) co_await engine::NextFrame{};
  }
  // Installed 5 against manifest 6 fetches the new configuration. Installed 6 or 7 against 6 just
  // finishes, unless the player asked for the left-out resources.
  if (state_._curResConfig->Version < state_._versionConfig->resVersion || state_.minNeedUpdate) {
    co_await FetchLastestResConfig(std::move(onFinish));
  } else if (onFinish) {
    onFinish();
  }
}

// Fetches the configuration the manifest names, derives a patch plan from it and the current one,
// and hands that to StartDownloadRes, directly or after the player agrees.
engine::Routine AssetUpdate::FetchLastestResConfig(Callback onFinish) {
  host_.Step("GameLauncher", "FetchLastestResConfig 7");
  PrintInfo(host_.Localise("获取最新游戏资源版本信息"));
  std::string document = *state_._cdnUrlRoot + "/" + std::string(GameResPath::RESCONFIG_ROOT) + "/" +
                         ResConfig::GetRemoteFile(state_._versionConfig->resVersion);
  FetchResult fetched;
  co_await fetcher_.FetchDocument(document, fetched);
  if (!fetched.ok) ThrowFatalException(fetched.error);
  co_await RequireSignature(document, fetched.bytes);
  auto parsed = ResConfig::ReadFile(fetched.bytes, true);
  if (!parsed) ThrowFatalException("Fetch resConfig is null: " + parsed.error());
  ResConfig newest = std::move(parsed.value());
  // An older configuration served under the newer name would take the
  // installation back and delete what it downloaded: refused before any of that.
  if (newest.Version != state_._versionConfig->resVersion) {
    // With manifest version 6, a file that holds version 5 stops here, before a plan exists.
    ThrowFatalException(fmt::format("Fetch resConfig: {0} holds version {1}", document, newest.Version));
  }
  host_.Step("GameLauncher", "FetchLastestResConfig 8");
  bool wifi = host_.IsWifi();
  state_.AutoUpgrade = wifi ? AutoUpgradeType::WIFI : AutoUpgradeType::NONE;
  // A null last argument stands for no list of left-out resources. An empty plan means nothing has
  // to be downloaded, and the update counts as finished.
  auto plan = ResPatchInfo::Generate(&*state_._curResConfig, &newest, state_.minNeedUpdate,
                                     state_._miniResConfig ? &*state_._miniResConfig : nullptr);
  if (!plan) {
    PrintInfo("PatchInfo为空,没有需要更新的资源");
    if (onFinish) onFinish();
    co_return;
  }
  // The host learns the size before the choice below, so it is told even when the player then
  // declines.
  if (host_.patchSize) host_.patchSize(plan->TotalFileSize);
  // Three cases skip the question: Wi-Fi, a reduced package, and a player who already agreed since
  // the static configuration was last processed.
  if (wifi || state_._curResConfig->isMiniRes || state_._requestUpdateFlag) {
    StartDownloadRes(*plan, std::move(onFinish));
    co_return;
  }
  std::string size = FormatBytes(plan->TotalFileSize, state_._versionConfig->resSize);
  // The coroutine ends once the dialog is shown, so the button callback needs its own copies of
  // the plan and onFinish. The first button records the consent and starts the download.
  host_.Dialog(
      fmt::format(fmt::runtime(host_.Localise("有{0}的资源需要更新， 是否进行更新")), size),
      [this, plan = *plan, onFinish] {
        state_._requestUpdateFlag = true;
        StartDownloadRes(plan, onFinish);
      },
      [this] {
        // Declining does not call onFinish, so the launch steps that wait for it do not continue.
        RequestQuit();
      },
      DialogPivot::Left, host_.Localise("更新"), host_.Localise("退出"));
}

}  // namespace tessera
