// tessera-player: the desktop development player. Headless by default (the
// engine's log is mirrored to stdout, one message per line); --window draws
// the game in an SDL2 window fed by mouse and keyboard, --screenshot keeps a
// PNG of one frame.

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "boot/framework_components.h"
#include "boot/lua_host/lua_main.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "player/player_options.h"
#include "player/window/screenshot.h"
#include "player/window/window_player.h"

namespace {

using namespace tessera;
using Clock = std::chrono::steady_clock;

void MirrorLogToStdout(std::string_view message, std::string_view, engine::LogKind) {
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Starts the Lua host on loose scripts (--scripts) or on the script package
// of the data folder; false (with the reason on stderr) when it cannot start.
bool StartScriptHost(const player::PlayerOptions& options) {
  LuaMain::SetScriptFolder(options.scriptsFolder);
  auto* root = engine::SceneObject::Create("GameRoot");
  root->DontDestroyOnLoad();
  auto* host = dynamic_cast<LuaMain*>(root->AddComponent("LuaMain"));
  if (!host || !host->startError().empty()) {
    std::cerr << "tessera-player: the Lua host cannot start: " << (host ? host->startError() : "LuaMain is not registered")
              << "\n";
    return false;
  }
  return true;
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
  auto window = player::WindowPlayer::Open(eng, {.title = "Tessera"}, error);
  if (!window) {
    std::cerr << "tessera-player: " << error << "\n";
    failed = true;
    return nullptr;
  }
  if (!options.screenshot.empty()) window->CaptureFrame(options.frames > 0 ? options.frames : INT_MAX);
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

int Run(const player::PlayerOptions& options) {
  std::error_code ec;
  std::filesystem::create_directories(options.dataFolder, ec);
  if (ec) {
    std::cerr << "tessera-player: cannot create the data folder " << options.dataFolder << ": " << ec.message() << "\n";
    return 2;
  }
  auto hook = engine::EngineLog::AddHook(MirrorLogToStdout);
  int status = 0;
  {
    engine::Engine eng{{.dataFolder = options.dataFolder, .packageFolder = options.packageFolder}};
    RegisterFrameworkComponents(eng.components());
    bool windowFailed = false;
    auto window = OpenWindow(eng, options, windowFailed);
    // Until the launch flow exists every run starts the host directly, as --no-launcher asks.
    if (windowFailed || !StartScriptHost(options)) {
      status = 1;
    } else {
      const auto frameLength = options.fps > 0 ? std::chrono::duration<double>(1.0 / options.fps)
                                               : std::chrono::duration<double>(0);
      auto last = Clock::now();
      auto next = last;
      for (int frame = 0; options.frames == 0 || frame < options.frames; ++frame) {
        float dt;
        if (options.fps > 0) {
          next += std::chrono::duration_cast<Clock::duration>(frameLength);
          std::this_thread::sleep_until(next);
          dt = static_cast<float>(frameLength.count());
        } else {
          auto now = Clock::now();
          dt = std::chrono::duration<float>(now - last).count();
          last = now;
        }
        if (window) window->PumpEvents();
        eng.Step(dt);
        if (eng.application().quitRequested()) break;
      }
      if (window && !options.screenshot.empty() && !WriteScreenshot(*window, options.screenshot)) status = 1;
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
