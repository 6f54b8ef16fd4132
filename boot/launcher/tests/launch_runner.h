#pragma once
// Runs the launch scene in a fresh engine over a LaunchWorld's folders and
// drives its frames by hand, keeping the engine's log.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "testing/log_capture.h"

namespace tessera::testing {

class LaunchRunner {
 public:
  LaunchRunner(const std::string& dataFolder, const std::string& packageFolder,
               const std::string& systemLanguage = "ChineseSimplified",
               engine::RuntimePlatform platform = engine::RuntimePlatform::LinuxPlayer);
  ~LaunchRunner();

  // Frames are short (kFrame seconds): the loopback server answers in real
  // time while the frames run back to back, and the transfers' time-outs
  // count engine time, so long frames would time them out.
  static constexpr float kFrame = 0.001f;

  // Steps frames of `dt` seconds until `done` answers true or the engine
  // asks to quit; false when neither happened within `maxFrames`.
  bool RunUntil(const std::function<bool()>& done, int maxFrames = 2000000, float dt = kFrame);
  void Frames(int count, float dt = kFrame);

  bool Logged(const std::string& text) const;
  // The analytics steps reported, as "category/step".
  std::vector<std::string> Steps() const;

  LogCapture log;
  std::unique_ptr<engine::Engine> engine;

 private:
  void Step(float dt);
};

}  // namespace tessera::testing
