#include "boot/lua_host/lua_main.h"

#include <chrono>

#include "boot/bindings/framework_bindings.h"
#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "boot/lua_host/package_script_reader.h"
#include "boot/lua_host/script_entry.h"
#include "boot/services/framework_services.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "lua/folder_script_reader.h"
#include "lua/frame_functions.h"
#include "lua/lua_state.h"
#include "lua/modules/pb/pb_lua.h"
#include "assets/resource_manager.h"
#include "platform/cloud/qiniu_cloud.h"
#include "net/network_manager.h"
#include "platform/media/talking_data.h"
#include "platform/platform_api.h"
#include "platform/voice/audio_record.h"
#include "ui/hotkey_handler.h"
#include "ui/hud.h"
#include "ui/hud_directory.h"
#include "ui/touch_gesture_handler.h"
#include "update/script_trial.h"
#include "world/map2d_camera.h"
#include "timing/update_manager.h"

namespace tessera {
namespace {

struct HostState {
  LuaMain* instance = nullptr;
  std::string scriptFolder;
  int scriptErrorCount = 0;
  std::function<void(lua::LuaState&)> stateOpened;
  LuaMain::PhaseObserver phaseObserver;
  bool timeScriptCalls = false;
};

HostState& Host() { return engine::PerEngine<HostState>(); }

// Adds the time of its scope to a total, when asked to: reading the clock
// twice would cost more than the frame call itself.
class ScopedSeconds {
 public:
  ScopedSeconds(double& total, bool on) : total_(on ? &total : nullptr) {
    if (total_) start_ = std::chrono::steady_clock::now();
  }
  ~ScopedSeconds() {
    if (total_) *total_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }
  ScopedSeconds(const ScopedSeconds&) = delete;
  ScopedSeconds& operator=(const ScopedSeconds&) = delete;

 private:
  double* total_;
  std::chrono::steady_clock::time_point start_;
};

// One phase of a frame step, for the phase observer. The frame step looks the
// observer up once (null when none is set), so phases cost nothing unobserved.
class Phase {
 public:
  Phase(const LuaMain::PhaseObserver* observer, const char* name) : observer_(observer), name_(name) {
    if (observer_) (*observer_)(name_, true);
  }
  ~Phase() {
    if (observer_) (*observer_)(name_, false);
  }
  Phase(const Phase&) = delete;
  Phase& operator=(const Phase&) = delete;

 private:
  const LuaMain::PhaseObserver* observer_;
  const char* name_;
};

const LuaMain::PhaseObserver* ObserverOf(const HostState& host) {
  return host.phaseObserver ? &host.phaseObserver : nullptr;
}

// An error that stops the host's creation reaches whoever creates it, with
// the Lua traceback as its stack.
[[noreturn]] void RethrowWithTraceback(const lua::LuaError& e) {
  ++Host().scriptErrorCount;
  throw engine::TracedError(e.what(), e.traceback());
}

// The frame functions' places in frame_.
constexpr size_t kUpdate = 0, kLateUpdate = 1;

double PlayTime() { return engine::Engine::Current().time().realtimeSinceStartup(); }

}  // namespace

LuaMain::LuaMain() = default;
LuaMain::~LuaMain() = default;

LuaMain* LuaMain::Instance() { return Host().instance; }

void LuaMain::TimeScriptCalls(bool on) { Host().timeScriptCalls = on; }

int LuaMain::ScriptErrorCount() { return Host().scriptErrorCount; }

void LuaMain::CountScriptError() { ++Host().scriptErrorCount; }

// A script error ends the step it happens in; the next frame calls the
// scripts again, so an error in `update` repeats every frame and is counted.
void LuaMain::ReportScriptError(std::string_view message, std::string_view traceback) {
  ++Host().scriptErrorCount;
  scriptErrors_.Report(message, traceback, PlayTime());
}

void LuaMain::SetScriptFolder(std::string folder) {
  Host().scriptFolder = std::move(folder);
}

void LuaMain::SetStateOpenedHook(std::function<void(lua::LuaState&)> hook) { Host().stateOpened = std::move(hook); }

void LuaMain::SetPhaseObserver(PhaseObserver observer) { Host().phaseObserver = std::move(observer); }

void LuaMain::Awake() {
  Host().instance = this;
  if (Host().scriptFolder.empty()) {
    trial_ = std::make_unique<ScriptTrial>(engine::Engine::Current().application().persistentDataPath());
    trial_->StartAttempted();
  }
  // The services exist before the state opens, so the bindings and main.lua
  // find them.
  try {
    CreateServices();
    OpenState();
    RunMain();
  } catch (const lua::LuaError& e) {
    startError_ = e.what();
    StartFailed();
    RethrowWithTraceback(e);
  } catch (const std::exception& e) {
    startError_ = e.what();
    StartFailed();
    throw;
  }
  CodeHandler::Run();
}

// The next start runs the scripts that last started, once a new version has
// failed often enough.
void LuaMain::StartFailed() {
  if (!trial_) return;
  if (auto rollback = trial_->RollBackIfFailing()) {
    TalkingData::OnEventStep(ScriptTrial::ROLLBACK_EVENT, rollback->Step());
  }
}

void LuaMain::CreateServices() { CreateFrameworkServices(ServiceStage::Host); }

void LuaMain::OpenState() {
  luaState_ = std::make_unique<lua::LuaState>();
  luaState_->SetErrorSink([this](std::string_view msg, std::string_view trace) { ReportScriptError(msg, trace); });
  luaState_->SetPrintSink([](std::string_view line) { GameDebug::Log(line); });
  luaState_->OpenNativeModules(luaopen_pb);
  RegisterFrameworkBindings(*luaState_);
  if (!Host().scriptFolder.empty()) {
    luaState_->SetScriptReader(std::make_shared<lua::FolderScriptReader>(Host().scriptFolder));
  } else {
    luaState_->SetScriptReader(std::make_shared<PackageScriptReader>(
        engine::Engine::Current().application().persistentDataPath()));
  }
  if (Host().stateOpened) Host().stateOpened(*luaState_);
}

void LuaMain::RunMain() {
  ScriptEntry entry = RunMainChunk(*luaState_);
  luaStart_ = std::make_unique<lua::ScriptFunction>(std::move(entry.start));
  ReplaceFrameFunctions(std::move(entry.update), std::move(entry.lateupdate));
}

void LuaMain::ReplaceFrameFunctions(lua::ScriptFunction update, lua::ScriptFunction lateupdate) {
  if (!luaState_) return;
  frame_.reset();
  luaUpdate_ = std::make_unique<lua::ScriptFunction>(std::move(update));
  luaLateUpdate_ = std::make_unique<lua::ScriptFunction>(std::move(lateupdate));
  frame_ = std::make_unique<lua::FrameFunctions>(*luaState_, std::initializer_list<const lua::ScriptFunction*>{
                                                                 luaUpdate_.get(), luaLateUpdate_.get()});
}

void LuaMain::Start() {
  if (!luaState_ || !startError_.empty()) return;
  GameDebug::SetLogLevel(GameDebug::LEVEL_LOG);
  if (luaStart_ && *luaStart_) {
    try {
      luaStart_->CallOrThrow();
    } catch (const lua::LuaError& e) {
      ReportScriptError(e.what(), e.traceback());
      startFailed_ = true;
      luaStart_->Dispose();
      StartFailed();
      return;  // initDone stays false
    }
    luaStart_->Dispose();
  }
  if (trial_) trial_->StartSucceeded();
  initDone_ = true;
}

void LuaMain::Update() {
  if (!initDone_) return;
  scriptSeconds_ = 0;
  if (scriptErrors_.holdsRepeats()) scriptErrors_.Summarise(PlayTime());
  const HostState& host = Host();
  const PhaseObserver* observer = ObserverOf(host);
  // Input, network events, queued log lines and finished transfers are
  // handed over before the script's update, which then sees them this frame.
  // Only services on the has-work list are visited; each mark is read when
  // its turn comes, so work one service hands another still arrives in this frame.
  {
    const Phase phase(observer, "input");
    if (HotkeyHandler::work.raised()) HotkeyHandler::Pump();
  }
  {
    const Phase phase(observer, "network");
    if (NetworkManager::work.raised()) NetworkManager::Pump();
  }
  {
    const Phase phase(observer, "services");
    if (GameDebug::work.raised()) GameDebug::CallUpdate();
    if (QiniuCloud::work.raised()) QiniuCloud::CallUpdate();
    if (ResourceManager::work.raised()) ResourceManager::CallUpdate();
  }
  if (frame_->has(kUpdate)) {
    const Phase phase(observer, "script update");
    const ScopedSeconds timing(scriptSeconds_, host.timeScriptCalls);
    try {
      frame_->CallOrThrow(kUpdate, engine::Engine::Current().time().deltaTime());
    } catch (const lua::LuaError& e) {
      ReportScriptError(e.what(), e.traceback());
      return;  // skips this frame's collection
    }
  }
  luaState_->CollectReleasedRefs();
}

void LuaMain::LateUpdate() {
  if (!initDone_) return;
  const HostState& host = Host();
  const PhaseObserver* observer = ObserverOf(host);
  {
    const Phase phase(observer, "map");
    // The camera settles first, so the labels above heads follow this frame's view.
    if (Map2DCamera::work.raised()) Map2DCamera::Pump();
  }
  {
    const Phase phase(observer, "HUD");
    if (HudDirectory::work.raised()) Hud::CallUpdateAll();
  }
  {
    const Phase phase(observer, "late registry");
    if (UpdateManager::work.raised()) UpdateManager::CallLateUpdate();
  }
  if (frame_->has(kLateUpdate)) {
    const Phase phase(observer, "script late update");
    const ScopedSeconds timing(scriptSeconds_, host.timeScriptCalls);
    try {
      frame_->CallOrThrow(kLateUpdate, engine::Engine::Current().time().deltaTime());
    } catch (const lua::LuaError& e) {
      ReportScriptError(e.what(), e.traceback());
    }
  }
  const Phase phase(observer, "collector");
  collectorSeconds_ = collector_.RunFrame(*luaState_);
}

void LuaMain::OnApplicationPause(bool paused) {
  if (paused) {
    TalkingData::Dispose();
  } else {
    TalkingData::Setup();
  }
}

void LuaMain::OnDestroy() {
  if (engine::Engine::TryCurrent()) scriptErrors_.Summarise(PlayTime(), /*force=*/true);
  frame_.reset();
  luaStart_.reset();
  luaUpdate_.reset();
  luaLateUpdate_.reset();
  luaState_.reset();
  TouchGestureHandler::Release();
  PlatformAPI::Release();
  AudioRecord::Release();
  if (auto* hotkeys = HotkeyHandler::Instance()) hotkeys->Release();
  TalkingData::Dispose();
  GameDebug::Release();
  if (Host().instance == this) Host().instance = nullptr;
}

}  // namespace tessera
