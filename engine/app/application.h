#pragma once
// Application facts and services: folders, platform, language, quitting.

#include <string>
#include <vector>

namespace tessera::engine {

enum class RuntimePlatform { LinuxPlayer, WindowsPlayer, OSXPlayer, Android, IPhonePlayer, WindowsEditor };

std::string_view RuntimePlatformName(RuntimePlatform platform);

class Application {
 public:
  struct Config {
    std::string dataFolder;     // writable per-application folder
    std::string packageFolder;  // the installed package's built-in folder
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    std::string systemLanguage = "ChineseSimplified";
    std::string version = "1.0.0";
  };

  explicit Application(Config config);

  // The writable data folder (no trailing slash).
  const std::string& persistentDataPath() const { return config_.dataFolder; }
  // The package's built-in folder and its URL form ("file://" + folder).
  const std::string& streamingAssetsPath() const { return config_.packageFolder; }
  std::string streamingAssetsUrl() const;
  RuntimePlatform platform() const { return config_.platform; }
  bool isMobilePlatform() const;
  const std::string& systemLanguage() const { return config_.systemLanguage; }
  const std::string& version() const { return config_.version; }

  // Asks the run to end after the current frame.
  void Quit();
  bool quitRequested() const { return quitRequested_; }
  // True while the engine is shutting down.
  bool isQuitting() const { return isQuitting_; }
  void BeginQuitting() { isQuitting_ = true; }

  // Desktop: recorded (and logged) rather than opening a browser.
  void OpenURL(const std::string& url);
  const std::vector<std::string>& openedUrls() const { return openedUrls_; }

  void set_windowTitle(std::string title) { windowTitle_ = std::move(title); }
  const std::string& windowTitle() const { return windowTitle_; }

 private:
  Config config_;
  bool quitRequested_ = false;
  bool isQuitting_ = false;
  std::vector<std::string> openedUrls_;
  std::string windowTitle_;
};

}  // namespace tessera::engine
