// tessera-player: the desktop development player. Headless by default (the
// engine's log is mirrored to stdout, one message per line); --window draws
// the game in an SDL2 window fed by mouse and keyboard, --screenshot keeps a
// PNG of one frame.
//
// With a package and neither --scripts nor --no-launcher it runs the launch
// scene: the whole launch and update flow, ending with the Lua host on
// "GameRoot"; the launcher's dialogs are answered by --answer. The exit
// status is 0 after a normal end, 3 after a fatal update error, 4 when a
// script error happened during the run (--strict ends the run at the
// first) and 1 when the Lua host could not start.

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "assets/asset_manager.h"
#include "assets/source_asset_folder.h"
#include "boot/framework_components.h"
#include "boot/launcher/built_in_dialogue_view_controller.h"
#include "boot/launcher/game_launcher.h"
#include "boot/launcher/launch_scene.h"
#include "boot/lua_host/collector_budget.h"
#include "boot/lua_host/game_root.h"
#include "boot/lua_host/lua_main.h"
#include "boot/lua_host/script_reload.h"
#include "boot/services/framework_services.h"
#include "debugger/script_profiler.h"
#include "engine/bundle/scene_template.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "engine/render/screen.h"
#include "engine/ui/ui_toolkit.h"
#include "engine/web/web_transport.h"
#include "logging/game_debug.h"
#include "platform/media/photo_reader_manager.h"
#include "player/debug_attach.h"
#include "update/game_setting.h"
#include "player/folder_watcher.h"
#include "player/player_options.h"
#include "player/reload_notice.h"
#include "player/run_language.h"
#include "player/script_copy_notice.h"
#include "player/scripted_taps.h"
#include "player/stats/frame_report.h"
#include "player/window/screenshot.h"
#include "player/window/window_player.h"
#include "update/settings_schema.h"

namespace {

using namespace tessera;
using Clock = std::chrono::steady_clock;

// Errors go to stderr, an exception with its stack; everything else to stdout.
void MirrorLog(std::string_view message, std::string_view stackTrace, engine::LogKind kind) {
  const bool error = kind == engine::LogKind::Error || kind == engine::LogKind::Exception ||
                     kind == engine::LogKind::Assert;
  FILE* out = error ? stderr : stdout;
  std::fwrite(message.data(), 1, message.size(), out);
  std::fputc('\n', out);
  if (kind == engine::LogKind::Exception && !stackTrace.empty()) {
    std::fwrite(stackTrace.data(), 1, stackTrace.size(), out);
    if (stackTrace.back() != '\n') std::fputc('\n', out);
  }
  std::fflush(out);
}

// Development mode: the framework the launch scene makes, without the
// update; resources from the source-asset folder, built as the run starts.
class DevelopmentMode {
 public:
  // False (with the reason on stderr) when the run cannot start.
  bool Start(engine::Engine& eng, const player::PlayerOptions& options) {
    engine::RegisterUIComponents(eng);
    engine::RegisterEngineComponents(eng.components());
    LuaMain::SetScriptFolder(options.scriptsFolder);
    if (!options.scriptsFolder.empty()) {
      scriptsFolder_ = options.scriptsFolder;
      scripts_ = std::make_unique<player::FolderWatcher>(scriptsFolder_);
    }
    GameSetting::settingsFile = options.settingsFile;
    // Without build settings the game's settings stay empty, unremarked.
    std::vector<std::string_view> leaveOut;
    if (!GameSetting::LoadGameSettingText()) leaveOut.push_back("game settings");
    CreateFrameworkServices(ServiceStage::Launch, {}, leaveOut);
    // A developer sees every log line, whatever the settings' showUpdateLog.
    GameDebug::SetLogLevel(GameDebug::LEVEL_LOG);
    auto* manager = AssetManager::Instance();
    if (options.assetsFolder.empty() || !manager) return StartHost(false);
    try {
      assets_ = std::make_unique<SourceAssetFolder>(
          options.assetsFolder, std::filesystem::path(options.dataFolder) / "dev-bundles");
    } catch (const std::exception& e) {
      std::cerr << "tessera-player: the assets of " << options.assetsFolder << " cannot be used: " << e.what() << "\n";
      return false;
    }
    std::cout << "development assets: " << assets_->bundleCount() << " bundles from " << options.assetsFolder
              << std::endl;
    manager->SetUpdateLink(assets_.get());
    assetWatcher_ = std::make_unique<player::FolderWatcher>(options.assetsFolder);
    manager->LoadCommonAsset([this] { failed_ = !StartHost(true); });
    return true;
  }

  // The host failed to start once the common assets were open.
  bool failed() const { return failed_; }

  // Shows a reload's short notice (drawn over the game) for a few seconds
  // of frames; an empty text takes it away.
  void SetNotice(std::function<void(const std::string&)> show) { show_ = std::move(show); }

  // Once per frame: a notice goes after its frames.
  void CountNoticeFrame() {
    if (noticeFrames_ > 0 && --noticeFrames_ == 0 && show_) show_("");
  }

  // Between frames: changed source assets are built again and their bundles
  // reopened by the next load.
  void RebuildChangedAssets() {
    if (!assetWatcher_ || assetWatcher_->Changes().empty()) return;
    try {
      const auto changed = assets_->Rebuild();
      if (auto* manager = AssetManager::Instance()) {
        for (const auto& bundle : changed) manager->ReopenChangedBundle(bundle);
      }
      GameDebug::Log("hot reload: " + std::to_string(changed.size()) + " bundles of " + assets_->source().string());
      Notice("reloaded " + std::to_string(changed.size()) + " bundles");
    } catch (const std::exception& e) {
      GameDebug::LogError(std::string("hot reload: the assets were not rebuilt, the old bundles stay: ") + e.what());
      Notice("assets not rebuilt (see the log)");
    }
  }

  // Between frames: changed script modules are run again in the live state.
  void ReloadChangedScripts() {
    if (!scripts_) return;
    for (const auto& file : scripts_->Changes()) {
      LuaMain* host = LuaMain::Instance();
      if (file.extension() != ".lua" || !host) continue;
      if (auto error = ReloadScriptModule(*host, scriptsFolder_, file)) {
        LuaMain::CountScriptError();
        GameDebug::LogError("hot reload: " + file.generic_string() + " not reloaded, the old code keeps running: " +
                            *error);
        Notice(file.generic_string() + " not reloaded (see the log)");
      } else {
        GameDebug::Log("hot reload: " + file.generic_string());
        Notice("reloaded " + file.generic_string());
      }
    }
  }

  void End() {
    show_ = nullptr;
    if (auto* manager = AssetManager::Instance()) manager->SetUpdateLink(nullptr);
  }

 private:
  bool StartHost(bool fromTemplate) {
    GameRootStart start = StartGameRoot(fromTemplate);
    if (start.error.empty()) return true;
    std::cerr << "tessera-player: the Lua host cannot start: " << start.error << "\n";
    return false;
  }

  void Notice(const std::string& text) {
    if (!show_) return;
    show_(text);
    noticeFrames_ = kNoticeFrames;
  }

  static constexpr int kNoticeFrames = 180;
  std::function<void(const std::string&)> show_;
  int noticeFrames_ = 0;
  std::unique_ptr<SourceAssetFolder> assets_;
  std::filesystem::path scriptsFolder_;
  std::unique_ptr<player::FolderWatcher> scripts_;
  std::unique_ptr<player::FolderWatcher> assetWatcher_;
  bool failed_ = false;
};

// --profile: the folded stacks to the file, the table of functions to the log.
bool WriteProfile(const debugger::ScriptProfiler& profiler, const std::string& path) {
  std::string error;
  if (!profiler.WriteFolded(path, error)) {
    std::cerr << "tessera-player: " << error << "\n";
    return false;
  }
  GameDebug::Log("profile: folded stacks in " + path + "\n" + profiler.Summary(20));
  return true;
}

constexpr int kFatalUpdateError = 3;
constexpr int kScriptError = 4;

// The run ends early when the game's `start` failed (it would never run its
// frames) and, with --strict, at the first script error.
bool ScriptErrorsEndTheRun(const player::PlayerOptions& options) {
  if (options.strict && LuaMain::ScriptErrorCount() > 0) return true;
  const LuaMain* host = LuaMain::Instance();
  return host != nullptr && host->startFailed();
}

bool UsesLauncher(const player::PlayerOptions& options) {
  return options.scriptsFolder.empty() && !options.noLauncher;
}

// Opens the launch scene, whose launcher runs the launch and update flow.
void StartLauncher(engine::Engine& eng, const player::PlayerOptions& options) {
  LaunchScene::Register(eng);
  using Answer = BuiltInDialogueViewController::Answer;
  std::optional<Answer> answer = Answer::First;
  if (options.answer == "second") answer = Answer::Second;
  if (options.answer.empty() && options.window) answer.reset();
  BuiltInDialogueViewController::SetAutoAnswer(answer);
  eng.LoadScene(LaunchScene::kName);
}

// The exit status of a launcher run, read before the engine goes.
int LauncherStatus() {
  if (GameLauncher::errorShown()) return kFatalUpdateError;
  if (!GameLauncher::handOverError().empty()) {
    std::cerr << "tessera-player: the Lua host cannot start: " << GameLauncher::handOverError() << "\n";
    return 1;
  }
  return 0;
}

// Opens the window when asked (--window, --screenshot); null without one.
// A screenshot without a display draws with SDL's dummy video driver.
std::unique_ptr<player::WindowPlayer> OpenWindow(engine::Engine& eng, const player::PlayerOptions& options,
                                                 bool& failed) {
  failed = false;
  if (!options.window && options.screenshot.empty()) return nullptr;
  const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!options.screenshot.empty() && !display) setenv("SDL_VIDEODRIVER", "dummy", /*overwrite=*/0);
  std::string error;
  auto window = player::WindowPlayer::Open(
      eng, {.title = "Tessera", .width = options.windowWidth, .height = options.windowHeight}, error);
  if (!window) {
    std::cerr << "tessera-player: " << error << "\n";
    failed = true;
    return nullptr;
  }
  if (!options.screenshot.empty()) window->CaptureFrame(options.frames > 0 ? options.frames : INT_MAX);
  // A screenshot of a headless run draws only the frame it keeps.
  window->set_drawEveryFrame(options.window);
  return window;
}

// Writes the kept frame of --screenshot; false with the reason on stderr.
bool WriteScreenshot(const player::WindowPlayer& window, const std::string& path) {
  std::string error = window.captureError();
  if (window.capture() && player::WritePng(path, *window.capture(), error)) {
    std::cout << "screenshot: " << path << " (" << window.capture()->width << "x" << window.capture()->height
              << ")" << std::endl;
    return true;
  }
  std::cerr << "tessera-player: no screenshot: " << (error.empty() ? "no frame was drawn" : error) << "\n";
  return false;
}

// Settings with a mistyped key or a value of the wrong type would start a
// game that silently ignores them; false with the reasons.
bool SettingsFileIsSound(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto problems = CheckSettingsText(text, /*forPackage=*/false);
  for (const std::string& problem : problems) std::cerr << "tessera-player: " << path.string() << ": " << problem << "\n";
  return problems.empty();
}

// The development settings file and the package's settings.
bool SettingsAreSound(const player::PlayerOptions& options) {
  if (!options.settingsFile.empty() && std::filesystem::is_regular_file(options.settingsFile)) {
    if (!SettingsFileIsSound(options.settingsFile)) return false;
  }
  if (options.packageFolder.empty()) return true;
  for (const char* name : {"GameSettingDataV2", "GameSettingDataV2.json"}) {
    const std::filesystem::path path = std::filesystem::path(options.packageFolder) / name;
    if (std::filesystem::is_regular_file(path)) return SettingsFileIsSound(path);
  }
  return true;
}

int Run(const player::PlayerOptions& options) {
  if (UsesLauncher(options) && options.packageFolder.empty()) {
    std::cerr << "tessera-player: the launch needs the installed package (--package DIR); "
                 "--scripts or --no-launcher start the Lua host without it\n";
    return 2;
  }
  if (!SettingsAreSound(options)) return 2;
  std::error_code ec;
  if (options.fresh) std::filesystem::remove_all(options.dataFolder, ec);
  std::filesystem::create_directories(options.dataFolder, ec);
  if (ec) {
    std::cerr << "tessera-player: cannot create the data folder " << options.dataFolder << ": " << ec.message() << "\n";
    return 2;
  }
  if (options.scriptsFolder.empty()) {
    if (auto notice = player::ScriptCopyNotice(options.packageFolder, options.dataFolder)) std::cout << *notice << std::endl;
  }
  auto hook = engine::EngineLog::AddHook(MirrorLog);
  int status = 0;
  DevelopmentMode development;
  {
    engine::Engine eng{{.dataFolder = options.dataFolder, .packageFolder = options.packageFolder}};
    player::RunLanguage language(eng.prefs(), options.language);
    RegisterFrameworkComponents(eng.components());
    if (!options.photo.empty()) PhotoReaderManager::SetDesktopPicture(options.photo);
    CollectorBudget::SetBudget(options.gcBudgetMs / 1000.0);
    bool windowFailed = false;
    auto window = OpenWindow(eng, options, windowFailed);
    player::ReloadNotice notice;
    if (window) {
      development.SetNotice([&notice](const std::string& text) {
        if (text.empty()) {
          notice.Hide();
        } else {
          notice.Show(text);
        }
      });
    }
    const bool launcher = UsesLauncher(options);
    auto report = options.stats || window ? std::make_unique<player::FrameReport>(options.stats, window.get()) : nullptr;
    std::unique_ptr<debugger::ScriptProfiler> profiler;
    if (!options.profile.empty()) {
      LuaMain::SetStateOpenedHook(
          [&profiler](lua::LuaState& state) { profiler = std::make_unique<debugger::ScriptProfiler>(state); });
    }
    bool debugFailed = false;
    auto debugSession = windowFailed ? nullptr : player::StartDebugging(options, window.get(), debugFailed);
    if (windowFailed || debugFailed) {
      status = 1;
    } else if (launcher) {
      StartLauncher(eng, options);
    } else if (!development.Start(eng, options)) {
      status = 1;
    }
    if (status == 0) {
      const auto frameLength = options.fps > 0 ? std::chrono::duration<double>(1.0 / options.fps)
                                               : std::chrono::duration<double>(0);
      auto last = Clock::now();
      auto next = last;
      const player::ScriptedTaps taps(options.taps);
      for (int frame = 0; options.frames == 0 || frame < options.frames; ++frame) {
        float dt;
        if (options.fps > 0) {
          next += std::chrono::duration_cast<Clock::duration>(frameLength);
          if (!options.noWait) std::this_thread::sleep_until(next);
          dt = static_cast<float>(frameLength.count());
        } else {
          auto now = Clock::now();
          dt = std::chrono::duration<float>(now - last).count();
          last = now;
        }
        if (window) window->PumpEvents();
        taps.BeforeFrame(frame + 1, engine::Screen::height(), eng.input());
        if (debugSession) debugSession->Poll();
        const uint64_t transportSeen = engine::WebTransport::ActivityCount();
        if (report) report->BeforeStep();
        const auto frameStart = Clock::now();
        eng.Step(dt);
        const auto wall = Clock::now() - frameStart;
        if (report) report->AfterStep(wall, dt);
        if (profiler) profiler->EndFrame(std::chrono::duration<double>(wall).count());
        if (development.failed()) {
          status = 1;
          break;
        }
        development.CountNoticeFrame();
        development.RebuildChangedAssets();
        development.ReloadChangedScripts();
        if (eng.application().quitRequested() || ScriptErrorsEndTheRun(options)) break;
        // Back-to-back frames must not run the engine-clock time-outs of a
        // download out before its server answers: while a transfer is in
        // flight and the frame left nothing to do, wait for its next bytes,
        // at most one frame's time.
        if (options.noWait && options.fps > 0 && engine::WebTransport::InFlight() > 0 &&
            eng.mainThread().Pending() == 0) {
          engine::WebTransport::WaitForActivity(
              transportSeen, std::chrono::duration_cast<std::chrono::milliseconds>(frameLength));
        }
      }
      if (profiler && !WriteProfile(*profiler, options.profile) && status == 0) status = 1;
      profiler.reset();
      if (launcher) status = LauncherStatus();
      if (status == 0 && LuaMain::ScriptErrorCount() > 0) status = kScriptError;
      development.End();
      if (window && !options.screenshot.empty() && !WriteScreenshot(*window, options.screenshot) && status == 0) {
        status = 1;
      }
    }
  }
  engine::EngineLog::RemoveHook(hook);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  auto options = player::ParseOptions(argc, argv, exitCode);
  if (!options) return exitCode;
  return Run(*options);
}
