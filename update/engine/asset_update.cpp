#include "update/engine/asset_update.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>

#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "engine/scene/scene_object.h"
#include "engine/web/web_request.h"
#include "io/byte_array.h"
#include "io/file_io.h"
#include "io/http/http_controller.h"
#include "update/config_file.h"
#include "update/engine/update_ticks.h"
#include "update/game_res_path.h"
#include "update/game_setting.h"
#include "update/game_version.h"

namespace fs = std::filesystem;

namespace tessera {
namespace {

engine::Ref<AssetUpdate>& InstanceRef() {
  static engine::Ref<AssetUpdate> instance;
  return instance;
}

std::string TrueFalse(bool value) { return value ? "True" : "False"; }

// A file of the data folder, or a fetch from the package URL root.
std::string DataFile(std::string_view name) { return GameResPath::DataFile(name); }
std::string PackageUrl(std::string_view name) { return GameResPath::packageResUrlRoot() + "/" + std::string(name); }

// Waits for the callbacks of an HttpController download.
struct HttpOp : engine::AsyncOperation {
  std::optional<std::vector<uint8_t>> bytes;
  std::string error;
};

}  // namespace

void UpdateHost::Dialog(const std::string& message, Handler ok, Handler cancel, DialogPivot pivot,
                        const std::string& okLabel, const std::string& cancelLabel) const {
  if (showDialog) {
    showDialog(message, std::move(ok), std::move(cancel), pivot, okLabel, cancelLabel);
  } else if (ok) {
    ok();
  }
}

namespace {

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
  _lastInfo = msg;
  GameDebug::Log(msg);
  if (_logMessageHandler) _logMessageHandler(std::string(msg));
}

void AssetUpdate::PrintProgress(std::string_view msg) {
  if (msg != _lastInfo) PrintInfo(msg);
}

void AssetUpdate::ThrowFatalException(const std::string& msg) {
  _fatalError = true;
  if (_loadErrorHandler) {
    _loadErrorHandler(msg);
  } else {
    PrintInfo(msg);
  }
  throw FatalUpdateError(msg);
}

engine::Routine AssetUpdate::Step(engine::Routine body) {
  try {
    co_await std::move(body);
  } catch (const FatalUpdateError& e) {
    GameDebug::Log(std::string("update step stopped: ") + e.what());
  }
}

std::string AssetUpdate::FormatBytes(int64_t bytes, float resRatio) {
  float megabytes = static_cast<float>(static_cast<double>(bytes) / resRatio / 1024.0 / 1024.0);
  std::string text = fmt::format("{:.2f}", megabytes);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  return text + " MB";
}

bool AssetUpdate::ValidateStorageSpace(int64_t needSize) {
  if (!host_.IsMobile()) return true;
  int64_t available = host_.AvailableStorageKiB() * 1024;
  if (available >= needSize) return true;
  std::string msg = fmt::format(fmt::runtime(host_.Localise("当前剩余手机空间不足，需要{0}，请清理手机空间再尝试。")),
                                FormatBytes(needSize - available, 1));
  if (_loadErrorHandler) {
    _loadErrorHandler(msg);
  } else {
    PrintInfo(msg);
  }
  return false;
}

// ------------------------------------------------------------------ fetching

engine::Routine AssetUpdate::Fetch(std::string url, FetchResult& out) {
  auto request = engine::WebRequest::Get(url);
  request->Send();
  co_await request;
  out.status = request->responseCode();
  if (request->error()) {
    out.error = *request->error();
  } else if (out.status >= 400) {
    out.error = fmt::format("HTTP {}", out.status);
  } else {
    out.ok = true;
    out.bytes = request->TakeBytes();
  }
}

namespace {

// An error or portal page served in place of the file.
bool IsHtmlPage(const std::vector<uint8_t>& body) {
  size_t i = 0;
  while (i < body.size() && std::isspace(body[i])) ++i;
  std::string head;
  for (; i < body.size() && head.size() < 14; ++i) head += static_cast<char>(std::tolower(body[i]));
  return head.starts_with("<html") || head.starts_with("<!doctype html");
}

}  // namespace

engine::Routine AssetUpdate::DownloadWithRetry(std::string url, FetchResult& out, int maxRetry, float retryDelay) {
  co_await FetchWithRetry(std::move(url), out, maxRetry, retryDelay, RetryForm{});
}

engine::Routine AssetUpdate::FetchWithRetry(std::string url, FetchResult& out, int maxRetry, float retryDelay,
                                            RetryForm form) {
  if (form.logFirst) GameDebug::Log("DownloadWithRetry  " + url);
  auto& engine = engine::Engine::Current();
  for (int attempt = 1;; ++attempt) {
    auto request = engine::WebRequest::Get(url);
    request->Send();
    double lastChange = engine.time().unscaledTime();
    uint64_t seen = 0;
    std::string failure;
    while (!request->isDone()) {
      co_await engine::NextFrame{};
      if (request->isDone()) break;
      double now = engine.time().unscaledTime();
      if (uint64_t bytes = request->downloadedBytes(); bytes != seen) {
        seen = bytes;
        lastChange = now;
      } else if (now - lastChange > settings_.stallSeconds) {
        request->Abort();
        failure = fmt::format("no data for {} s", settings_.stallSeconds);
      }
    }
    out.status = request->responseCode();
    if (failure.empty() && request->error()) failure = *request->error();
    // An HTTP error status is a failed attempt too: its body is the server's
    // error text, never the file that was asked for.
    if (failure.empty() && form.statusIsError && out.status >= 400) failure = fmt::format("HTTP status {}", out.status);
    if (failure.empty()) {
      out.bytes = request->TakeBytes();
      if (form.htmlIsError && IsHtmlPage(out.bytes)) {
        GameDebug::Log("DownloadWithRetry  " + url + ": an HTML page was served in place of the file");
        out.bytes.clear();
        out.ok = false;
        out.error = "Load url error:" + url;
        co_return;
      }
      out.ok = true;
      co_return;
    }
    GameDebug::Log("DownloadWithRetry  " + url + ": " + failure);
    if (attempt >= maxRetry) {
      out.ok = false;
      out.error = "Load url error:" + url;
      co_return;
    }
    GameDebug::Log(fmt::format("Try again Link url : {} , time : {}", url, attempt));
    co_await engine::WaitRealSeconds{retryDelay};
  }
}

void AssetUpdate::DownloadWithRetry(std::string url, std::function<void(FetchResult&)> onFinish, TextCallback onError,
                                    int maxRetry, float retryDelay) {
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
  auto body = [](AssetUpdate* self, std::string url, std::function<void(FetchResult&)> onFinish,
                 TextCallback onError, int maxRetry, float retryDelay, bool converText) -> engine::Routine {
    FetchResult result;
    co_await self->FetchWithRetry(url, result, maxRetry, retryDelay,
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
  if (!unsignedWarned_) {
    unsignedWarned_ = true;
    engine::EngineLog::Write(engine::LogKind::Warning,
                             "The update is unsigned: the build settings carry no manifest public key, so downloaded "
                             "manifests are used without a signature check");
  }
  return false;
}

engine::Routine AssetUpdate::RequireSignature(const std::string& documentUrl, std::span<const uint8_t> document) {
  if (!SignatureRequired()) co_return;
  if (!settings_.manifestPublicKey) ThrowFatalException("Signature check failed: " + settings_.manifestKeyError);
  std::string signatureUrl = documentUrl + std::string(ManifestSignature::SUFFIX);
  FetchResult signature;
  co_await DownloadWithRetry(signatureUrl + "?ver=" + UpdateTicks(), signature);
  if (!signature.ok) {
    ThrowFatalException("Signature check failed: " + documentUrl + " has no signature (" + signature.error + ")");
  }
  std::string problem = ManifestSignature::Verify(document, signature.text(), *settings_.manifestPublicKey);
  if (!problem.empty()) ThrowFatalException("Signature check failed: " + documentUrl + ": " + problem);
  GameDebug::Log("Signature checked: " + documentUrl);
}

// ------------------------------------------------------------------ static configuration

void AssetUpdate::LoadStaticConfig(bool isTestHttpRoot, Callback onFinish, TextCallback onError) {
  StartRoutine(Step(LoadStaticConfigRoutine(isTestHttpRoot, std::move(onFinish), std::move(onError))));
}

engine::Routine AssetUpdate::LoadStaticConfigRoutine(bool isTestHttpRoot, Callback onFinish, TextCallback onError) {
  std::string file(isTestHttpRoot ? GameResPath::STATICCONFIG_FILE_Test : GameResPath::STATICCONFIG_FILE);
  GameDebug::Log("LoadStaticConfig");
  GameDebug::Log("staticConfigFile:" + file + " isTestHttpRoot" + TrueFalse(isTestHttpRoot));
  if (andriodUpdateInfo && andriodUpdateInfo->cndUrls && !isTestHttpRoot) {
    GameDebug::Log("andriod 已经下载过不再重新获取");
    ProcessStaticConfig(*andriodUpdateInfo->cndUrls, onFinish, onError);
    co_return;
  }
  GameSetting::CONFIG_SERVER = fmt::format("{0}/{1}/{2}", isTestHttpRoot ? GameSetting::TestHttpRoot : GameSetting::HttpRoot,
                                           GameSetting::ResDir, GameSetting::PlatformTypeName);
  std::string document = fmt::format("{0}/servers/{1}", GameSetting::CONFIG_SERVER, file);
  std::string url = document + "?ver=" + UpdateTicks();
  GameDebug::Log("LoadStaticConfig url= " + url);
  auto op = std::make_shared<HttpOp>();
  bool started = HttpController::Instance().DownLoad(
      url,
      [op](std::shared_ptr<ByteArray> bytes) {
        op->bytes = bytes ? bytes->bytes() : std::vector<uint8_t>{};
        op->MarkDone();
      },
      {},
      [op](const std::exception& e) {
        op->error = e.what();
        op->MarkDone();
      },
      false, HttpController::ConnectionType::Short_Connect);
  // A refused request (no HTTP controller, no host) calls no callback.
  if (!started && !op->isDone()) {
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
  co_await RequireSignature(document, *op->bytes);
  ProcessStaticConfig(std::string(op->bytes->begin(), op->bytes->end()), onFinish, onError);
}

void AssetUpdate::ProcessStaticConfig(const std::string& text, Callback onFinish, TextCallback onError) {
  try {
    WriteConfigFile(DataFile(GameResPath::STATICCONFIG_FILE), std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), false);
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
  }
  auto parsed = StaticConfig::Parse(text);
  if (!parsed) {
    GameDebug::Log("StaticConfig: " + parsed.error());
    if (onError) onError(host_.Localise("加载游戏配置信息失败"));
    return;
  }
  _staticConfig = std::move(parsed.value());
  _staticConfigData = text;
  GameSetting::SetupServerUrlConfig(&*_staticConfig);
  _cdnUrls = GameSetting::PlatformResPathList();
  _requestUpdateFlag = false;
  _fatalError = false;
  if (onFinish) onFinish();
}

bool AssetUpdate::CheckBlackListUpdate() {
  if (!_staticConfig) return true;
  BuildIdentity build = host_.buildIdentity ? host_.buildIdentity() : BuildIdentity{};
  return _staticConfig->UpdateType(build) == 1;
}

std::string AssetUpdate::GetCenterServerUrl() {
  if (!_staticConfig) return "";
  BuildIdentity build = host_.buildIdentity ? host_.buildIdentity() : BuildIdentity{};
  return _staticConfig->CenterServerUrl(build);
}

// ------------------------------------------------------------------ package and data folder

void AssetUpdate::StartLoadPackageGameConfig(Callback onFinish) {
  StartRoutine(Step(LoadPackageGameConfig(std::move(onFinish))));
}

engine::Routine AssetUpdate::LoadPackageGameConfig(Callback onFinish) {
  std::string resConfigPath = DataFile(GameResPath::RESCONFIG_FILE);
  if (fs::exists(resConfigPath)) {
    try {
      auto parsed = ResConfig::ReadFile(ReadFileBytes(resConfigPath), true);
      if (parsed) _curResConfig = std::move(parsed.value());
      else GameDebug::LogError("resConfig.jz: " + parsed.error());
    } catch (const std::exception& e) {
      GameDebug::LogException(e);
    }
  }
  if (!_curResConfig) {
    std::string url = PackageUrl(GameResPath::RESCONFIG_FILE);
    FetchResult fetched;
    co_await Fetch(url, fetched);
    if (!fetched.ok) ThrowFatalException(fmt::format("Load url:{0}\nerror:{1}", url, fetched.error));
    auto parsed = ResConfig::ReadFile(fetched.bytes, true);
    if (!parsed) ThrowFatalException(host_.Localise("包内资源配置信息丢失"));
    _curResConfig = std::move(parsed.value());
    try {
      WriteConfigFile(resConfigPath, fetched.bytes, false);
    } catch (const std::exception& e) {
      GameDebug::LogException(e);
    }
  }
  co_await CopyPackageScript();
  if (onFinish) onFinish();
}

engine::Routine AssetUpdate::CopyPackageScript() {
  std::string scriptPath = DataFile(GameResPath::SCRIPT_FILE);
  if (fs::exists(scriptPath)) co_return;
  GameDebug::Log("包外无script，从包内拷贝");
  std::string url = PackageUrl(GameResPath::SCRIPT_FILE);
  FetchResult fetched;
  co_await Fetch(url, fetched);
  if (!fetched.ok) ThrowFatalException("Load Script Error: " + fetched.error);
  try {
    WriteConfigFile(scriptPath, fetched.bytes, false);
  } catch (const std::exception& e) {
    ThrowFatalException("Copy Script Error: " + url + "\n" + e.what());
  }
}

void AssetUpdate::StartCheckOutGameRes(std::function<void(bool)> onFinish) {
  StartRoutine(Step(CheckOutGameRes(std::move(onFinish))));
}

engine::Routine AssetUpdate::FetchPackageResConfig(ResConfig& out, std::vector<uint8_t>* bytes) {
  std::string url = PackageUrl(GameResPath::RESCONFIG_FILE);
  FetchResult fetched;
  co_await Fetch(url, fetched);
  if (!fetched.ok) ThrowFatalException(fmt::format("Load url:{0}\nerror:{1}", url, fetched.error));
  auto parsed = ResConfig::ReadFile(fetched.bytes, true);
  if (!parsed) ThrowFatalException(host_.Localise("包内资源配置信息丢失"));
  out = std::move(parsed.value());
  if (bytes) *bytes = std::move(fetched.bytes);
}

namespace {

// Temporary files of replacing writes that a killed run left behind.
bool IsStaleTempFile(const fs::path& path) {
  std::string name = path.filename().string();
  size_t at = name.rfind(".tmp");
  if (at == std::string::npos || at + 4 >= name.size()) return false;
  for (size_t i = at + 4; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i])) && name[i] != '_') return false;
  }
  return true;
}

void RemoveStaleTempFiles(const fs::path& folder) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && IsStaleTempFile(it->path())) fs::remove(it->path(), ec);
  }
}

}  // namespace

engine::Routine AssetUpdate::CheckOutGameRes(std::function<void(bool)> onFinish) {
  RemoveStaleTempFiles(GameResPath::persistentDataPath());
  {
    FetchResult fetched;
    co_await Fetch(PackageUrl(GameResPath::INTERNAL_RESCONFIG_FILE), fetched);
    _internalResConfig = {};
    if (fetched.ok) {
      auto parsed = internalResConfig::ReadFile(fetched.bytes, true);
      if (parsed) _internalResConfig = std::move(parsed.value());
    }
    GameDebug::Log("CheckInteralResConfig:" + TrueFalse(_internalResConfig.empty()));
  }
  PrintInfo(host_.Localise("验证游戏资源完整性"));
  std::vector<uint8_t> packageBytes;
  ResConfig package;
  co_await FetchPackageResConfig(package, &packageBytes);
  _packageResConfig = std::move(package);

  std::string resConfigPath = DataFile(GameResPath::RESCONFIG_FILE);
  _curResConfig.reset();
  if (fs::exists(resConfigPath)) {
    std::optional<ResConfig> local;
    try {
      auto parsed = ResConfig::ReadFile(ReadFileBytes(resConfigPath), true);
      if (parsed) local = std::move(parsed.value());
    } catch (const std::exception&) {
    }
    if (local) _curResConfig = std::move(local);
    else GameDebug::LogError("包外resConfig已损坏,将会重新从包内拷贝出去");
  }
  if (!_curResConfig || _curResConfig->BuildTime != _packageResConfig->BuildTime) {
    GameDebug::Log("包内资源更新,清空包外资源,重新拷贝包内resConfig到包外!!!!");
    CleanUpBundleResFolder();
    auto fresh = ResConfig::ReadFile(packageBytes, true);
    _curResConfig = std::move(fresh.value());
    SaveResConfig();
  }
  if (_curResConfig->isMiniRes) {
    std::string miniPath = DataFile(GameResPath::MINIRESCONFIG_FILE);
    _miniResConfig.reset();
    if (fs::exists(miniPath)) {
      try {
        auto parsed = MiniResConfig::ReadFile(ReadFileBytes(miniPath), true);
        if (parsed) _miniResConfig = std::move(parsed.value());
        else GameDebug::LogError("miniResConfig.jz: " + parsed.error());
      } catch (const std::exception& e) {
        GameDebug::LogException(e);
      }
    }
    if (!_miniResConfig) {
      std::string url = PackageUrl(GameResPath::MINIRESCONFIG_FILE);
      FetchResult fetched;
      co_await Fetch(url, fetched);
      if (!fetched.ok) ThrowFatalException(fmt::format("Load url:{0}\nerror:{1}", url, fetched.error));
      auto parsed = MiniResConfig::ReadFile(fetched.bytes, true);
      if (!parsed) ThrowFatalException(fmt::format("Load url:{0}\nerror:{1}", url, parsed.error()));
      _miniResConfig = std::move(parsed.value());
      SaveMiniResConfig();
      GameDebug::Log("拷贝包内miniResConfig到包外");
    }
  }
  if (onFinish) onFinish(false);
}

// ------------------------------------------------------------------ version manifest

struct AssetUpdate::VersionRace {
  size_t total = 0;
  size_t failed = 0;
  bool won = false;
  std::string root;
  std::string document;
  FetchResult answer;
  std::string lastError;
};

void AssetUpdate::FetchVersionConfig(bool isTestVersionConfig, Callback onFinish) {
  StartRoutine(Step(FetchVersionConfigRoutine(isTestVersionConfig, std::move(onFinish))));
}

engine::Routine AssetUpdate::RaceCdn(std::shared_ptr<VersionRace> race, std::string root, std::string document) {
  FetchResult result;
  co_await DownloadWithRetry(document + "?ver=" + UpdateTicks(), result);
  if (!result.ok) {
    ++_cdnUrlIndex;
    ++race->failed;
    race->lastError = result.error;
    co_return;
  }
  if (race->won) co_return;  // a faster CDN answered first
  race->won = true;
  race->root = std::move(root);
  race->document = std::move(document);
  race->answer = std::move(result);
}

engine::Routine AssetUpdate::FetchVersionConfigRoutine(bool isTestVersionConfig, Callback onFinish) {
  PrintInfo(host_.Localise("检查游戏版本更新"));
  host_.Step("GameLauncher", "DownloadVersionConfig 4");
  std::string file = isTestVersionConfig ? VersionConfig::GetTestFileName() : VersionConfig::GetFileName();
  auto race = std::make_shared<VersionRace>();
  race->total = _cdnUrls.size();
  for (const std::string& root : _cdnUrls) StartRoutine(RaceCdn(race, root, root + "/" + file));
  while (!race->won && race->failed < race->total) co_await engine::NextFrame{};
  if (!race->won) {
    ThrowFatalException(fmt::format(fmt::runtime(host_.Localise("游戏资源加载失败，请重试\n{0}")), race->lastError));
  }
  _cdnUrlRoot = race->root;
  GameDebug::Log("current cdn:" + race->root);
  host_.Step("GameLauncher", "DownloadVersionConfig 5");
  host_.Step("cdn", "cdn: " + race->root);
  FetchResult answer = std::move(race->answer);
  co_await RequireSignature(race->document, answer.bytes);
  auto parsed = VersionConfig::Parse(answer.text());
  if (!parsed) ThrowFatalException("VersionConfig is null");
  _versionConfig = std::move(parsed.value());
  GameDebug::Log("CDN_VersionConfig:\n" + _versionConfig->ToString());
  if (onFinish) onFinish();
}

void AssetUpdate::SaveVersionConfig() {
  if (!_versionConfig) return;
  try {
    _versionConfig->SaveFile(DataFile(GameResPath::VERSIONCONFIG_FILE));
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
  }
}

const VersionConfig* AssetUpdate::LocalVersionConfig() {
  if (!localVersionLoaded_) {
    localVersionLoaded_ = true;
    auto read = VersionConfig::ReadFile(DataFile(GameResPath::VERSIONCONFIG_FILE));
    if (read) _localVersionConfig = std::move(read.value());
  }
  return _localVersionConfig ? &*_localVersionConfig : nullptr;
}

bool AssetUpdate::ValidateDllVersion(Callback) { return true; }

void AssetUpdate::UpdateGameVersion() {
  if (!_curResConfig) return;
  GameVersion::resVersion = _curResConfig->Version;
  GameVersion::svnVersion = _curResConfig->svnVersion;
}

// ------------------------------------------------------------------ resource update decision

void AssetUpdate::UpdateGameRes(Callback onFinish) { StartRoutine(Step(UpdateGameResRoutine(std::move(onFinish)))); }

engine::Routine AssetUpdate::UpdateGameResRoutine(Callback onFinish) {
  if (!_curResConfig || !_versionConfig) ThrowFatalException("UpdateGameRes: no resource configuration or manifest");
  if (_curResConfig->isMiniRes) {
    auto answered = std::make_shared<bool>(false);
    host_.Dialog(
        host_.Localise("是否现在下载大约300m游戏资源？立即开玩，资源会在后台下载，游戏速度会变慢。"),
        [this, answered] {
          minNeedUpdate = true;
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
  if (_curResConfig->Version < _versionConfig->resVersion || minNeedUpdate) {
    co_await FetchLastestResConfig(std::move(onFinish));
  } else if (onFinish) {
    onFinish();
  }
}

engine::Routine AssetUpdate::FetchLastestResConfig(Callback onFinish) {
  host_.Step("GameLauncher", "FetchLastestResConfig 7");
  PrintInfo(host_.Localise("获取最新游戏资源版本信息"));
  std::string document = *_cdnUrlRoot + "/" + std::string(GameResPath::RESCONFIG_ROOT) + "/" +
                         ResConfig::GetRemoteFile(_versionConfig->resVersion);
  FetchResult fetched;
  co_await DownloadWithRetry(document, fetched);
  if (!fetched.ok) ThrowFatalException(fetched.error);
  co_await RequireSignature(document, fetched.bytes);
  auto parsed = ResConfig::ReadFile(fetched.bytes, true);
  if (!parsed) ThrowFatalException("Fetch resConfig is null");
  ResConfig newest = std::move(parsed.value());
  host_.Step("GameLauncher", "FetchLastestResConfig 8");
  bool wifi = host_.IsWifi();
  AutoUpgrade = wifi ? AutoUpgradeType::WIFI : AutoUpgradeType::NONE;
  auto plan = ResPatchInfo::Generate(&*_curResConfig, &newest, minNeedUpdate,
                                     _miniResConfig ? &*_miniResConfig : nullptr);
  if (!plan) {
    PrintInfo("PatchInfo为空,没有需要更新的资源");
    if (onFinish) onFinish();
    co_return;
  }
  if (host_.patchSize) host_.patchSize(plan->TotalFileSize);
  if (wifi || _curResConfig->isMiniRes || _requestUpdateFlag) {
    StartDownloadRes(*plan, std::move(onFinish));
    co_return;
  }
  std::string size = FormatBytes(plan->TotalFileSize, _versionConfig->resSize);
  host_.Dialog(
      fmt::format(fmt::runtime(host_.Localise("有{0}的资源需要更新， 是否进行更新")), size),
      [this, plan = *plan, onFinish] {
        _requestUpdateFlag = true;
        StartDownloadRes(plan, onFinish);
      },
      [this] {
        if (_loadErrorHandler) _loadErrorHandler("");
      },
      DialogPivot::Left, host_.Localise("更新"), host_.Localise("退出"));
}

void AssetUpdate::StartDownloadRes(const ResPatchInfo& resPatchInfo, Callback onFinish) {
  if (!_curResConfig) return;
  if (resPatchInfo.CurVer != _curResConfig->Version) {
    GameDebug::LogError("取得的patchInfo与本地resConfig版本号不一致，可能生成patchInfo流程有问题，请检查");
    if (onFinish) onFinish();
    return;
  }
  if (resPatchInfo.EndVer == _curResConfig->Version && !minNeedUpdate) {
    if (onFinish) onFinish();
    return;
  }
  RemoveOutdatedAsset(resPatchInfo);
  StartRoutine(Step(DownloadAssetBatch(resPatchInfo, std::move(onFinish))));
}

void AssetUpdate::RemoveOutdatedAsset(const ResPatchInfo& plan) {
  for (const std::string& name : plan.removeList) {
    const ResInfo* entry = _curResConfig->GetResInfo(name);
    if (!entry) continue;
    // The saved configuration still names the file: it goes once that changes.
    pendingDeletes_.push_back(entry->GetABPath(GameResPath::bundleRoot()));
    _curResConfig->Manifest.Remove(name);
  }
}

// ------------------------------------------------------------------ clean-up and saving

void AssetUpdate::CleanUpBundleResFolder() {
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
    pendingDeletes_.clear();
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
  _cleanUpResFlag = false;
  CleanUpBundleResFolder();
  CleanUpDllFolder();
}

void AssetUpdate::SaveResConfig() {
  if (!_curResConfig) return;
  if (!resConfigSaver_) resConfigSaver_ = std::make_unique<ConfigFileSaver>(DataFile(GameResPath::RESCONFIG_FILE));
  try {
    resConfigSaver_->SaveNow(_curResConfig->SerializeToMemoryStream());
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
    return;
  }
  FlushPendingDeletes();
}

void AssetUpdate::SaveResConfigAsync() {
  if (!_curResConfig) return;
  if (!resConfigSaver_) resConfigSaver_ = std::make_unique<ConfigFileSaver>(DataFile(GameResPath::RESCONFIG_FILE));
  const ResConfig& config = *_curResConfig;
  resConfigSaver_->SaveAsync([&config] { return config.SerializeToMemoryStream(); });
}

void AssetUpdate::SaveMiniResConfig() {
  if (!_miniResConfig) return;
  try {
    _miniResConfig->SaveFile(DataFile(GameResPath::MINIRESCONFIG_FILE), true);
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
  }
}

void AssetUpdate::SaveMiniResConfigAsync() {
  if (!_miniResConfig) return;
  if (!miniResConfigSaver_) {
    miniResConfigSaver_ = std::make_unique<ConfigFileSaver>(DataFile(GameResPath::MINIRESCONFIG_FILE));
  }
  const MiniResConfig& mini = *_miniResConfig;
  miniResConfigSaver_->SaveAsync([&mini] {
    std::string json = mini.ToJson(false);
    return std::vector<uint8_t>(json.begin(), json.end());
  });
}

void AssetUpdate::FlushPendingDeletes() {
  for (const std::string& path : pendingDeletes_) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) GameDebug::Log("delete " + path + ": " + ec.message());
  }
  pendingDeletes_.clear();
}

void AssetUpdate::OnApplicationPause(bool paused) {
  if (paused && isDownloadAsset) {
    SaveResConfig();
    SaveMiniResConfig();
  }
}

void AssetUpdate::OnApplicationQuit() {
  _isQuit = true;
  if (_cleanUpResFlag) {
    CleanUpResFolder();
  } else {
    SaveResConfig();
    SaveMiniResConfig();
  }
  StopAllRoutines();
  _curResConfig.reset();
}

void AssetUpdate::OnDestroy() {
  // Worker jobs of this engine hold nothing of ours, but their results are
  // read by routines that are gone now; let them end before the state goes.
  if (auto* current = engine::Engine::TryCurrent()) current->workers().WaitIdle();
  if (InstanceRef().get() == this) InstanceRef().reset();
}

}  // namespace tessera
