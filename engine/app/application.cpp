/*
 * Holds the application's configuration and answers questions about it, cleaning the folder paths
 * once at construction so later readers can append "/" and a name.
 */
#include "engine/app/application.h"

#include <filesystem>

#include "engine/log/engine_log.h"

namespace tessera::engine {

std::string_view RuntimePlatformName(RuntimePlatform platform) {
  switch (platform) {
    case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
    case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
    case RuntimePlatform::OSXPlayer: return "OSXPlayer";
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
    case RuntimePlatform::WindowsEditor: return "WindowsEditor";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer.
  return "LinuxPlayer";
}

Application::Application(Config config) : config_(std::move(config)) {
  // Keeps at least one character: "/srv/app//" becomes "/srv/app", while "/" stays as it is.
  auto trim = [](std::string& path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  };
  trim(config_.dataFolder);
  trim(config_.packageFolder);
  if (!config_.dataFolder.empty()) {
    // With an error code, a folder that cannot be created does not throw, and construction goes
    // on.
    std::error_code ec;
    std::filesystem::create_directories(config_.dataFolder, ec);
  }
}

std::string Application::streamingAssetsUrl() const { return "file://" + config_.packageFolder; }

bool Application::isMobilePlatform() const {
  return config_.platform == RuntimePlatform::Android || config_.platform == RuntimePlatform::IPhonePlayer;
}

void Application::Quit() { quitRequested_ = true; }

void Application::OpenURL(const std::string& url) {
  openedUrls_.push_back(url);
  EngineLog::Log("Application.OpenURL " + url);
}

}  // namespace tessera::engine
