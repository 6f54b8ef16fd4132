#pragma once
// Runs the launch scene in a fresh engine over a LaunchWorld's folders and
// drives its frames by hand, keeping the engine's log.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log/engine_log.h"

namespace tessera::testing {

class LaunchRunner {
 public:
  LaunchRunner(const std::string& dataFolder, const std::string& packageFolder,
               const std::string& systemLanguage = "ChineseSimplified",
               engine::RuntimePlatform platform = engine::RuntimePlatform::LinuxPlayer);
  ~LaunchRunner();

  // Steps frames of `dt` seconds until `done` answers true or the engine
  // asks to quit; false when neither happened within `maxFrames`.
  bool RunUntil(const std::function<bool()>& done, int maxFrames = 20000, float dt = 0.1f);
  void Frames(int count, float dt = 0.1f);

  bool Logged(const std::string& text) const;
  // The analytics steps reported, as "category/step".
  std::vector<std::string> Steps() const;

  std::unique_ptr<engine::Engine> engine;
  std::vector<std::string> log;

 private:
  engine::EngineLog::HookId hook_{};
};

}  // namespace tessera::testing
