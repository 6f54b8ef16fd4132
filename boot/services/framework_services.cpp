/*
 * Holds the start-up steps as one constant table and runs those of a requested stage from top to
 * bottom. The small functions ahead of the table wrap set-up that needs arguments or more than one
 * call, so that each row can hold a plain function pointer. Position in the table is the only
 * statement of dependency: a service that relies on another has to stand below it, or in the host
 * stage when the launch stage runs first.
 */
#include "boot/services/framework_services.h"

#include <algorithm>
#include <array>
#include <string>

#include "assets/asset_manager.h"
#include "engine/engine.h"
#include "engine/render/screen.h"
#include "engine/runtimes/tween/tween_manager.h"
#include "io/http/http_controller.h"
#include "io/http/www_request.h"
#include "logging/crasheye.h"
#include "logging/game_debug.h"
#include "net/network_manager.h"
#include "net/tcp_parser.h"
#include "platform/cloud/upload_data_manager.h"
#include "platform/media/crash_report_setup.h"
#include "platform/media/talking_data.h"
#include "platform/media/xinge_sdk.h"
#include "platform/platform_api.h"
#include "platform/sp_sdk.h"
#include "platform/voice/audio_record.h"
#include "presentation/cg_player.h"
#include "ui/game_event_handler.h"
#include "ui/hotkey_handler.h"
#include "ui/lan_manager.h"
#include "ui/touch_gesture_handler.h"
#include "update/game_setting.h"
#include "update/game_version.h"
#include "world/astar_path_manager.h"

namespace tessera {
namespace {

void SetUpScreen() {
  // Only the Windows player gets a fixed window size; on other platforms the resolution is left as
  // it is.
  if (engine::Engine::Current().application().platform() == engine::RuntimePlatform::WindowsPlayer) {
    engine::Screen::SetResolution(1334, 750);  // windowed, not full screen
  }
  engine::Screen::set_sleepTimeout(-1);
}

// Reads a GameSetting value, so its row stands after the one that runs GameSetting::Setup.
void StartLogFacade() { GameDebug::Init(GameSetting::ShowUpdateLog); }
void SetUpHttp() { HttpController::Instance().Setup(); }

void StartPush() {
  XinGeSdk::Setup();
  XinGeSdk::EnableDebug(true);
}

// What a crash report says about the device and the build.
void RecordCrashContext() {
  Crasheye::SetAppVersion(GameVersion::FullVersion());
  // A reading the platform cannot give is recorded as empty text, so the key is still passed on.
  Crasheye::AddExtraData("StorageInfos", PlatformAPI::getStorageInfos().value_or(""));
  Crasheye::AddExtraData("memory", "memory " + std::to_string(PlatformAPI::getFreeMemory() / 1024) + "/" +
                                       std::to_string(PlatformAPI::getTotalMemory() / 1024));
  Crasheye::AddExtraData("getExternalStorageAvailable", std::to_string(PlatformAPI::getExternalStorageAvailable()));
  Crasheye::AddExtraData("getLocalMacAddress", PlatformAPI::getLocalMacAddress().value_or(""));
  Crasheye::AddExtraData("GetDeviceUID", PlatformAPI::GetDeviceUID());
  Crasheye::AddExtraData("Language", engine::Engine::Current().application().systemLanguage());
}

void StartTweens() {
  engine::tween::TweenManager::Init(
      {.recycleTweens = false, .safeMode = true, .logLevel = engine::tween::TweenLogLevel::ErrorsOnly});
}

void StartChannelSdk() {
  // The platform layer is brought up in two steps: Setup has its own row in the launch stage,
  // while Init waits for the host stage and comes just before the channel SDK's Setup.
  PlatformAPI::Init();
  SPSDK::Setup();
}

// Full-screen movies tell the channel SDK and the analytics steps.
void HookMovies() {
  // The channel SDK receives only the number and the text is dropped; the analytics hook passes
  // both of its arguments through. Neither lambda captures anything, so the hooks hold no
  // reference to an object that could go away.
  CGPlayer::SetHooks({.channelNotice = [](std::string_view, int value) { SPSDK::startPlayCG(value); },
                      .analyticsStep = [](std::string_view event, std::string_view step) {
                        TalkingData::OnEventStep(event, step);
                      }});
}

// Short names that keep each row of the table on one line. Lambdas used in the rows must not
// capture, or they would not convert to the `create` pointer.
constexpr auto kLaunch = ServiceStage::Launch;
constexpr auto kHost = ServiceStage::Host;

// Store purchases (the store bridge, the pay manager) are not part of the framework.
constexpr std::array kServices{
    FrameworkService{"screen", kLaunch, SetUpScreen},
    FrameworkService{"languages", kLaunch, LanManager::Init},
    FrameworkService{"game settings", kLaunch, GameSetting::Setup},
    FrameworkService{"log facade", kLaunch, StartLogFacade},
    FrameworkService{"platform", kLaunch, PlatformAPI::Setup},
    FrameworkService{"http", kLaunch, SetUpHttp},
    FrameworkService{"upload data", kLaunch, [] { UploadDataManager::CreateInstance(); }},
    FrameworkService{"asset manager", kLaunch, AssetManager::CreateInstance},
    FrameworkService{"update engine", kLaunch, nullptr},
    FrameworkService{"crash reports", kLaunch, CrashReportSetup::Start},
    FrameworkService{"push", kLaunch, StartPush},
    FrameworkService{"analytics", kLaunch, TalkingData::Setup},
    FrameworkService{"crash context", kHost, RecordCrashContext},
    FrameworkService{"touch gestures", kHost, TouchGestureHandler::Init},
    FrameworkService{"tweens", kHost, StartTweens},
    FrameworkService{"packet keys", kHost, TcpParser::InitKeyMap},
    FrameworkService{"network manager", kHost, NetworkManager::CreateInstance},
    FrameworkService{"www requests", kHost, [] { WWWRequest::CreateInstance(); }},
    FrameworkService{"path finding", kHost, [] { AstarPathManager::CreateInstance(); }},
    FrameworkService{"audio record", kHost, AudioRecord::CreateInsatnce},
    FrameworkService{"hotkeys", kHost, HotkeyHandler::CreateInsatnce},
    FrameworkService{"game events", kHost, GameEventHandler::CreateInstance},
    FrameworkService{"channel sdk", kHost, StartChannelSdk},
    FrameworkService{"movie hooks", kHost, HookMovies},
};

}  // namespace

// The span points into a constant with static storage, so it stays valid for the whole run.
std::span<const FrameworkService> FrameworkServices() { return kServices; }

// Nothing records what has been made: a second call for the same stage runs its create functions
// again, so call it once per stage. An exception from a service ends the loop, and the rows below
// it are not made.
void CreateFrameworkServices(ServiceStage stage, const std::function<void()>& launcherOwn,
                             std::span<const std::string_view> leaveOut) {
  for (const FrameworkService& service : kServices) {
    // Names are compared exactly, so a misspelt entry in `leaveOut` leaves nothing out. The filter
    // comes before the null check, so naming "update engine" also keeps `launcherOwn` from being
    // called.
    if (service.stage != stage || std::ranges::find(leaveOut, service.name) != leaveOut.end()) continue;
    if (service.create) {
      service.create();
    } else if (launcherOwn) {
      launcherOwn();
    }
  }
}

}  // namespace tessera
