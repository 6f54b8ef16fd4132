#include "boot/launcher/tests/launch_runner.h"

#include "boot/framework_components.h"
#include "boot/launcher/launch_scene.h"
#include "engine/web/web_transport.h"
#include "platform/media/sdk_calls.h"

namespace tessera::testing {

LaunchRunner::LaunchRunner(const std::string& dataFolder, const std::string& packageFolder,
                           const std::string& systemLanguage, engine::RuntimePlatform platform) {
  engine = std::make_unique<engine::Engine>(engine::EngineConfig{
      .dataFolder = dataFolder, .packageFolder = packageFolder, .platform = platform, .systemLanguage = systemLanguage});
  RegisterFrameworkComponents(engine->components());
  LaunchScene::Register(*engine);
  engine->LoadScene(LaunchScene::kName);
}

LaunchRunner::~LaunchRunner() {
  engine.reset();
}

bool LaunchRunner::RunUntil(const std::function<bool()>& done, int maxFrames, float dt) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    if (engine->application().quitRequested()) return false;
    Step(dt);
  }
  // Asked once more, because the last step may have fulfilled it.
  return done();
}

void LaunchRunner::Frames(int count, float dt) {
  for (int i = 0; i < count && !engine->application().quitRequested(); ++i) Step(dt);
}

void LaunchRunner::Step(float dt) {
  // Read before the step, so activity during the frame ends the wait at once.
  uint64_t seen = engine::WebTransport::ActivityCount();
  engine->Step(dt);
  // While a transfer is in flight and the frame left nothing to do, give the
  // loopback server real time to answer: on a busy machine back-to-back
  // frames would otherwise run the engine-clock time-outs out before it is
  // scheduled at all.
  if (engine::WebTransport::InFlight() > 0 && engine->mainThread().Pending() == 0) {
    engine::WebTransport::WaitForActivity(seen, std::chrono::milliseconds(5));
  }
}

bool LaunchRunner::Logged(const std::string& text) const { return log.Contains(text); }

std::vector<std::string> LaunchRunner::Steps() const {
  const std::string prefix = "TalkingData.OnEvent(";
  std::vector<std::string> steps;
  for (const auto& call : SdkCalls::All()) {
    if (call.rfind(prefix, 0) != 0) continue;
    auto comma = call.find(", {step=");
    if (comma == std::string::npos) continue;
    std::string category = call.substr(prefix.size(), comma - prefix.size());
    // ", {step=" has 8 characters and the closing "})" 2: "TalkingData.OnEvent(cdn, {step=x})"
    // becomes "cdn/x".
    std::string step = call.substr(comma + 8, call.size() - comma - 8 - 2);
    steps.push_back(category + "/" + step);
  }
  return steps;
}

}  // namespace tessera::testing
