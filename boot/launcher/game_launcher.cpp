/*
 * Takes the game from engine start to the running Lua host, one asynchronous step at a time.
 * LoadingRoutine shows the first screens and enters CheckNetwork; the local resources are then
 * checked, and the update mode selects either the packaged configuration or the chain of static
 * config, version config, client check, resources and scripts. Both routes meet in
 * OnUpdateAssetFinish, which loads the common assets and ends in HandOver. Steps pass their
 * successor as a callback that holds an Alive reference, and failures become dialogs whose buttons
 * retry or quit. Update runs beside this chain for the progress bar and the exit question.
 */
#include "boot/launcher/game_launcher.h"

#include <fmt/format.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

#include "assets/asset_manager.h"
#include "boot/launcher/built_in_dialogue_view_controller.h"
#include "boot/launcher/game_launcher_view_controller.h"
#include "boot/launcher/launcher_update_host.h"
#include "boot/launcher/update_setting_view_controller.h"
#include "boot/services/framework_services.h"
#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "boot/lua_host/game_root.h"
#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "platform/cloud/upload_data_manager.h"
#include "platform/media/talking_data.h"
#include "platform/platform_api.h"
#include "platform/sp_sdk.h"
#include "ui/lan_manager.h"
#include "update/engine/asset_update.h"
#include "update/engine/update_settings.h"
#include "update/game_res_path.h"
#include "update/game_setting.h"
#include "update/game_version.h"

namespace fs = std::filesystem;

namespace tessera {
namespace {

// One per engine. errorShown is never cleared once set, and handedOver becomes true only when
// StartGameRoot reports no error.
struct LauncherState {
  engine::Ref<GameLauncher> instance;
  bool errorShown = false;
  bool handedOver = false;
  std::string handOverError;
};

// These are static members of the class, so unlike LauncherState they would otherwise keep their
// values from one engine to the next.
void ResetLauncherStatics() {
  GameLauncher::isTestVersionConfig = false;
  GameLauncher::isTestHttpRoot = false;
  GameLauncher::andriodUpdateInfo.reset();
}

LauncherState& State() {
  engine::PerEngineReset<&ResetLauncherStatics>();
  return engine::PerEngine<LauncherState>();
}

engine::Application& App() { return engine::Engine::Current().application(); }

void Quit() { App().Quit(); }

bool IsWebAddress(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos || scheme + 3 >= url.size()) return false;
  std::string lower;
  // std::tolower is undefined for negative values, which a plain char can hold, hence the cast.
  for (char c : url.substr(0, scheme)) lower += char(std::tolower(static_cast<unsigned char>(c)));
  return lower == "http" || lower == "https";
}

// An empty `cancel` leaves the dialog with a single button, and cancelLabel is then not shown.
void Dialog(const std::string& msg, std::function<void()> ok, std::function<void()> cancel, DialogPivot pivot,
            const std::string& okLabel, const std::string& cancelLabel = {}) {
  BuiltInDialogueViewController::OpenView(msg, std::move(ok), std::move(cancel), pivot, okLabel, cancelLabel);
}

// How the update treats its documents: the client's built-in settings, or,
// when the package's build settings name manifest public keys
// ("manifestPublicKey" and the list "manifestPublicKeys", Base64 of 32 bytes
// each), those keys. A key that cannot be read makes every document fail its
// check rather than be used unchecked.
UpdateSettings LoadUpdateSettings() {
  auto text = GameSetting::LoadGameSettingText();
  std::vector<std::string> keys;
  if (text) {
    rapidjson::Document doc;
    doc.Parse(text->data(), text->size());
    if (!doc.HasParseError() && doc.IsObject()) {
      auto member = doc.FindMember("manifestPublicKey");
      if (member != doc.MemberEnd() && member->value.IsString() && member->value.GetStringLength() > 0) {
        keys.emplace_back(member->value.GetString(), member->value.GetStringLength());
      }
      auto list = doc.FindMember("manifestPublicKeys");
      if (list != doc.MemberEnd() && list->value.IsArray()) {
        for (const auto& key : list->value.GetArray()) {
          // Anything but a text is kept as one that cannot be read.
          keys.emplace_back(key.IsString() ? std::string(key.GetString(), key.GetStringLength()) : "?");
        }
      }
    }
  }
  // Keys from the package replace the built-in settings rather than add to them. Settings text
  // that is missing, doesn't parse or names no key leads to the built-in ones.
  return keys.empty() ? UpdateSettings::BuiltIn() : UpdateSettings::WithPublicKeys(keys);
}

}  // namespace

GameLauncher* GameLauncher::Instance() { return State().instance.get(); }
bool GameLauncher::errorShown() { return State().errorShown; }
bool GameLauncher::handedOver() { return State().handedOver; }
const std::string& GameLauncher::handOverError() { return State().handOverError; }

std::string GameLauncher::Lan(std::string_view text) { return LanManager::GetStringLan(text); }

// The tracking call takes the category first, the reverse of the order here.
void GameLauncher::Step(std::string_view step, std::string_view category) { TalkingData::OnEventStep(category, step); }

// The update engine's own lines arrive untranslated as well.
void GameLauncher::ShowTips(const std::string& text) { GameLauncherViewController::ShowTips(Lan(text)); }

// An empty message means there is nothing to tell the player, so the application quits without a
// dialog. Otherwise it quits when the player confirms.
void GameLauncher::ShowError(const std::string& msg) {
  if (msg.empty()) {
    Quit();
    return;
  }
  State().errorShown = true;
  Dialog(Lan(msg), [] { Quit(); }, {}, DialogPivot::Center, "确定");
}

void GameLauncher::RestartGame() {
  if (App().platform() == engine::RuntimePlatform::Android) {
    Dialog(Lan("检查到更新，点击确认后片刻重新启动"), [] { PlatformAPI::RestartGame(); }, {}, DialogPivot::Center,
           "确定");
  } else {
    PlatformAPI::RestartGame();
  }
}

// The update engine and the dialogs outlive the launcher: their callbacks
// continue the launch only while it exists.
engine::Ref<GameLauncher> GameLauncher::Alive() { return engine::Ref<GameLauncher>(this); }

// Wraps a step as a callback that holds a reference instead of a bare `this`. Called after the
// launcher is gone, it does nothing.
std::function<void()> GameLauncher::Later(void (GameLauncher::*state)()) {
  return [alive = Alive(), state] {
    if (GameLauncher* launcher = alive.get()) (launcher->*state)();
  };
}

// ------------------------------------------------------------------ start-up

void GameLauncher::Awake() { State().instance = this; }

void GameLauncher::Start() {
  SPSDK::EngineInitFinish();
  SetupServices();
}

void GameLauncher::SetupServices() {
  // The update engine is made in this callback because it needs services such as AssetManager. It
  // has to exist before LoadingRoutine reaches SwitchLoadMode, which uses update_ without a check.
  CreateFrameworkServices(ServiceStage::Launch, [this] { CreateUpdateEngine(); });
  Step("InitGameUpdateSetting 1");
  StartRoutine(LoadingRoutine());
}

void GameLauncher::CreateUpdateEngine() {
  update_ = AssetUpdate::CreateInstance();
  update_->SetLogHanlder([](const std::string& text) { ShowTips(text); },
                         [](const std::string& text) { ShowError(text); });
  update_->SetHost(MakeLauncherUpdateHost());
  update_->OnBeginResUpdate = [alive = Alive()] {
    // downloadTotal_ doubles as the state of the bar: -1 means no download, 0 means one has begun
    // with its size still unknown, and a positive value is the largest byte count seen. Update
    // draws progress while it isn't negative.
    if (GameLauncher* launcher = alive.get()) launcher->downloadTotal_ = 0;
    GameLauncherViewController::ShowProgress(0);
  };
  update_->OnFinishResUpdate = [alive = Alive()] {
    if (GameLauncher* launcher = alive.get()) launcher->downloadTotal_ = -1;
    GameLauncherViewController::ShowProgress(1);
  };
  update_->SetSettings(LoadUpdateSettings());
  if (auto* assets = AssetManager::Instance()) assets->SetUpdateLink(update_);
}

engine::Routine GameLauncher::LoadingRoutine() {
  GameLauncherViewController::OpenView("");
  if (LanManager::GetLan() == "cn") {
    GameLauncherViewController::ShowSplash();
    co_await engine::WaitSeconds{1};
  }
  GameLauncherViewController::ShowLoadingBg();
  Step("ShowLoading");
  ShowTips(Lan("初始化游戏"));
  // Gives the background and the tip a frame to appear before the checks begin.
  co_await engine::NextFrame{};
  CheckNetwork();
}

// Also the retry action of its own dialog, so a phone without a network stays at this step until
// it has one. Other platforms skip the test.
void GameLauncher::CheckNetwork() {
  if (App().isMobilePlatform() && PlatformAPI::getNetworkType() == PlatformAPI::NET_STATE_NONE) {
    Dialog(Lan("当前不存在网络连接，请连接网络重试"), Later(&GameLauncher::CheckNetwork), {}, DialogPivot::Left,
           Lan("重新连接"));
    return;
  }
  fs::path file = fs::path(GameResPath::persistentDataPath()) / std::string(andriodUpdateFileName);
  // With an error code, the exists test reports a file system failure as "not there" instead of
  // throwing.
  std::error_code ec;
  bool loaded = false;
  if (fs::exists(file, ec)) {
    auto read = AndriodUpdateInfo::ReadFile(file);
    if (read) {
      andriodUpdateInfo = std::move(read.value());
      loaded = true;
    } else {
      // An unreadable record doesn't stop the launch; it goes on as if the file were absent.
      GameDebug::LogError("LoadAndriodUpdateInfo: " + read.error());
    }
  }
  GameDebug::Log(std::string("LoadAndriodUpdateInfo :") + (loaded ? "True" : "False"));
  // Handed over before SwitchLoadMode starts the resource check. Its presence also makes
  // UpdateCodeAndRes skip ValidateDllVersion.
  if (loaded) update_->SetAndriodUpdateInfo(andriodUpdateInfo);
  SwitchLoadMode();
}

void GameLauncher::SwitchLoadMode() {
  auto* assets = AssetManager::Instance();
  if (!assets) return;
  switch (assets->loadMode()) {
    case ResLoadMode::AssetBundle:
      update_->StartCheckOutGameRes([this, alive = Alive()](bool needRestart) {
        if (alive) OnCheckOutGameRes(needRestart);
      });
      break;
  }
}

// ------------------------------------------------------------------ the update

void GameLauncher::OnCheckOutGameRes(bool needRestart) {
  const VersionConfig* local = update_->LocalVersionConfig();
  // Remembered from before the update and not refreshed afterwards, so later steps can compare it
  // with the remote version and report the pair.
  localVersionText_ = local ? local->ResVersion() : "null";
  if (auto* upload = UploadDataManager::Instance()) upload->StartGameUpload(localVersionText_);
  // A restart ends this run of the chain: the update mode is left for the next start.
  if (needRestart) {
    RestartGame();
    return;
  }
  // Comes before ShowVersionLine, which reads its numbers from GameVersion.
  update_->UpdateGameVersion();
  ShowVersionLine();
  switch (GameSetting::updateMode) {
    case UpdateMode::NoUpdate: StartLoadPackageGameConfig(); break;
    case UpdateMode::TestUpdate: ShowTestScreen(); break;
    case UpdateMode::Update: LoadStaticConfig(); break;
  }
}

void GameLauncher::ShowVersionLine() {
  GameLauncherViewController::ShowVersion(GameVersion::PackageFullVersion(), GameVersion::packageSvnVersion(),
                                          GameVersion::FullVersion(), GameVersion::svnVersion);
}

// Both flags have to be set before LoadStaticConfig: it passes on isTestHttpRoot at once, and
// FetchVersionConfig reads isTestVersionConfig later. Skipping the update returns early and leaves
// them untouched.
void GameLauncher::ShowTestScreen() {
  UpdateSettingViewController::OpenView([this, alive = Alive()](UpdateSettingMode mode) {
    if (!alive) return;
    switch (mode) {
      case UpdateSettingMode::SKIP_UPDATE: StartLoadPackageGameConfig(); return;
      case UpdateSettingMode::DEV_TEST: isTestVersionConfig = true; isTestHttpRoot = true; break;
      case UpdateSettingMode::OFFICIAL_TEST: isTestVersionConfig = true; isTestHttpRoot = false; break;
      case UpdateSettingMode::OFFICIAL: isTestVersionConfig = false; isTestHttpRoot = false; break;
    }
    LoadStaticConfig();
  });
}

// Uses the same "null" text as localVersionText_, so two unknown versions compare equal and no
// update is reported.
std::string GameLauncher::RemoteVersionText() const {
  const VersionConfig* remote = update_->versionConfig();
  return remote ? remote->ResVersion() : "null";
}

void GameLauncher::LoadStaticConfig() {
  ShowTips(Lan("加载游戏配置信息"));
  Step("LoadStaticConfig 2");
  update_->LoadStaticConfig(
      isTestHttpRoot,
      [this, alive = Alive()] {
        if (!alive) return;
        // Despite its name, a true result means the update may go ahead; false means the client is
        // on the blacklist and starts with what it has.
        if (update_->CheckBlackListUpdate()) {
          std::string remote = RemoteVersionText();
          if (localVersionText_ != remote) {
            if (auto* upload = UploadDataManager::Instance()) upload->StartUpdateUpload(localVersionText_, remote);
          }
          FetchVersionConfig();
        } else {
          GameDebug::Log("更新黑名单中, 跳过更新");
          StartLoadPackageGameConfig();
        }
      },
      [this, alive = Alive()](const std::string& error) {
        if (!alive) return;
        // Retrying repeats the whole step, including its tip and tracking event. The second button
        // quits, as there is no way on without this configuration.
        Dialog(Lan(error), Later(&GameLauncher::LoadStaticConfig), [] { Quit(); }, DialogPivot::Left, Lan("重试"),
               Lan("退出"));
      });
}

void GameLauncher::FetchVersionConfig() {
  Step("StartUpdateAsset 3");
  // No error callback is passed: CheckClientUpdate recognises a failed fetch by the missing
  // version config and offers to fetch again.
  update_->FetchVersionConfig(isTestVersionConfig, Later(&GameLauncher::CheckClientUpdate));
}

void GameLauncher::CheckClientUpdate() {
  GameDebug::Log("检查客户端整包更新");
  Step("CheckClientUpdate 6");
  const VersionConfig* remote = update_->versionConfig();
  if (!remote) {
    Dialog(Lan("获取版本信息失败"), Later(&GameLauncher::FetchVersionConfig), {}, DialogPivot::Center, "确定");
    return;
  }
  GameDebug::Log(fmt::format("RemoteFrameworkVersion={0} LocalFrameworkVersion={1}", remote->frameworkVer,
                             GameVersion::frameworkVersion));
  // Only a newer remote framework calls for a new client. Local 5 against remote 5 goes straight
  // on to code and resources; against remote 6 the player is asked.
  if (GameVersion::frameworkVersion >= remote->frameworkVer) {
    UpdateCodeAndRes();
    return;
  }
  // Copied, because the button may be pressed long after this call, when `remote` need not point
  // to the same config any more.
  std::string helpUrl = remote->helpUrl;
  auto openHelp = [helpUrl] {
    // The address comes from the CDN: only web addresses go to the browser.
    if (IsWebAddress(helpUrl)) {
      App().OpenURL(helpUrl);
    } else {
      GameDebug::LogError("helpUrl is not an http or https address, not opened: " + helpUrl);
    }
  };
  if (remote->forceUpdate) {
    if (helpUrl.empty()) {
      // With no page to open, confirming just runs the check again, so the same dialog returns
      // while the versions differ.
      Dialog(Lan("游戏提供了新版本，要更新才能进入游戏"), Later(&GameLauncher::CheckClientUpdate), {}, DialogPivot::Center,
             "确定");
    } else {
      Dialog(
          Lan("游戏提供了新版本，需要更新才可进入游戏"),
          [this, alive = Alive(), openHelp] {
            if (!alive) return;
            openHelp();
            // Asks again after the browser has been opened. With no second button and no other way
            // on, a forced update keeps the old client out of the game.
            CheckClientUpdate();
          },
          {}, DialogPivot::Center, "确定");
    }
    return;
  }
  Dialog(
      Lan("游戏提供了新版本，现在就要更新吗？"),
      [this, alive = Alive(), openHelp] {
        if (!alive) return;
        openHelp();
        CheckClientUpdate();
      },
      Later(&GameLauncher::UpdateCodeAndRes), DialogPivot::Left, Lan("现在更新"), Lan("下次更新"));
}

// The lambdas are written in reverse, since each one captures the next by value. They run as
// resources, scripts, validation and then OnUpdateAssetFinish, and each checks that the launcher
// still exists before it touches update_.
void GameLauncher::UpdateCodeAndRes() {
  auto validate = [this, alive = Alive()] {
    if (alive) update_->ValidateScript(Later(&GameLauncher::OnUpdateAssetFinish));
  };
  auto scripts = [this, alive = Alive(), validate] {
    if (alive) update_->UpdateScript(validate);
  };
  auto resources = [this, alive = Alive(), scripts] {
    if (alive) update_->UpdateGameRes(scripts);
  };
  if (andriodUpdateInfo) {
    resources();
  } else if (update_->ValidateDllVersion(resources)) {
    resources();
  }
}

// The route without downloads, taken for NoUpdate, a skipped test update or a blacklisted client.
// It joins the update route again at OnUpdateAssetFinish.
void GameLauncher::StartLoadPackageGameConfig() {
  update_->StartLoadPackageGameConfig(Later(&GameLauncher::OnUpdateAssetFinish));
}

// ------------------------------------------------------------------ common assets and hand-over

void GameLauncher::OnUpdateAssetFinish() {
  Step("OnUpdateAssetFinish 11");
  update_->UpdateGameVersion();
  if (App().isMobilePlatform()) {
    GameDebug::Log("PhoneFreeMemory : " + std::to_string(PlatformAPI::getFreeMemory() / 1024));
  }
  fs::path marker = GameResPath::DataFile(GameResPath::FIRSTRUN_FILE);
  std::error_code ec;
  // The marker's existence alone tells a first run from later ones; nothing is written into it. If
  // it can't be created, the launch continues and the first-run tip appears again next time.
  if (fs::exists(marker, ec)) {
    ShowTips(Lan("加载公共资源"));
  } else {
    ShowTips(Lan("首次加载游戏可能需要等待较长时间（本过程不消耗流量）"));
    std::ofstream created(marker, std::ios::binary);
    if (!created) GameDebug::LogError("cannot create " + marker.string());
  }
  // Compared with the version remembered before the update, so after a download this reports the
  // same pair that StartUpdateUpload was given.
  std::string remote = RemoteVersionText();
  if (localVersionText_ != remote) {
    if (auto* upload = UploadDataManager::Instance()) upload->EndUpdateUpload(localVersionText_, remote);
  }
  Step("LoadCommonAsset 12");
  // HandOver runs as the callback of this load, so the Lua host starts with the common assets in
  // place.
  if (auto* assets = AssetManager::Instance()) assets->LoadCommonAsset(Later(&GameLauncher::HandOver));
}

void GameLauncher::HandOver() {
  Step("OnLoadCommonAssetFinish 13");
  GameRootStart start = StartGameRoot();
  State().handOverError = start.error;
  // An empty error text is how StartGameRoot reports success.
  State().handedOver = start.error.empty();
  if (!State().handOverError.empty()) GameDebug::LogError("the Lua host cannot start: " + State().handOverError);
}

// ------------------------------------------------------------------ every frame

// The batch sets its byte count after announcing itself and counts the
// files already present off it at once: the largest count seen is the whole.
void GameLauncher::ShowDownloadProgress() {
  // A negative count is treated as nothing left, which keeps the bar from going past full.
  const int64_t remaining = std::max<int64_t>(0, update_->state()._remainingSize);
  downloadTotal_ = std::max(downloadTotal_, remaining);
  // With a largest count of 1000 bytes and 250 remaining, the bar shows 1 - 0.25 = 0.75. Until a
  // positive count has been seen it stays at 0, which also avoids dividing by zero.
  GameLauncherViewController::ShowProgress(
      downloadTotal_ > 0 ? 1.0f - static_cast<float>(double(remaining) / double(downloadTotal_)) : 0.0f);
}

void GameLauncher::Update() {
  if (downloadTotal_ >= 0 && update_) ShowDownloadProgress();
  if (!engine::Engine::Current().input().GetKeyDown(engine::KeyCode::Escape)) return;
  // Translated first, because an open dialog's contents hold the translated text that the
  // comparison below needs.
  const std::string question = Lan("退出游戏");
  // The question replaces an open dialog; "取消" brings that one back, so an
  // error or a question the launch waits for is not lost.
  auto previous = BuiltInDialogueViewController::OpenContents();
  // Pressing Escape again while the question is open changes nothing. Otherwise the question would
  // be saved as its own predecessor, and the dialog it had replaced would be lost.
  if (previous && previous->msg == question) return;
  Dialog(
      question, [] { Quit(); },
      [previous] {
        GameDebug::Log("Cancel ExitGame");
        // The saved contents include copies of both handlers, so the restored dialog continues the
        // launch as it would have before.
        if (previous) BuiltInDialogueViewController::OpenView(*previous);
      },
      DialogPivot::Center, "确定", "取消");
}

void GameLauncher::OnDestroy() {
  // Leaves the entry alone when another launcher has registered itself in the meantime.
  if (!State().instance || State().instance.get() == this) State().instance.reset();
}

}  // namespace tessera
