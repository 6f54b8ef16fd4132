// tessera-update-driver: runs the update sequence headless over a package
// and a data folder against a CDN, for the crash tests (which kill it at
// arbitrary moments and start it again) and for trying a CDN by hand.
//
//   tessera-update-driver --package DIR --data DIR --http-root URL [--res-dir NAME]
//                         [--public-key BASE64]... [--stall SECONDS] [--pause-at POINT]
//                         [--retry-jitter SHARE] [--real-time 1] [--quiet 1]
//
// Prints "frame N" after every frame (flushed, so a watching process can
// pick its moment), then "result finished" (exit 0) or "result error: TEXT"
// (exit 2). Bad arguments exit 1.
//
// --pause-at stops stepping at the end of the first frame that has reached
// POINT, prints "paused POINT" and waits to be killed, so a crash test kills
// where it means to whatever the machine's speed:
//   step:NAME    the sequence's step NAME (or a later one) has started
//   transfer:N   N resource transfers of this run's batch have started
//   stored:N     N resource files of this run's batch are stored
//   partial:N    a partial download ("*.tmp") in the data folder holds N bytes
//
// --public-key may be given more than once (a package carrying several keys).
// --retry-jitter fixes the share of the spacing added to each retry wait
// (0: clients retry in step); by default it is drawn at random.
// --real-time 1 paces frames by the wall clock, as a client on a device runs,
// so retry waits and time-outs last what they say (the load benchmark);
// otherwise frames follow the transfers as fast as they come.
// --quiet 1 prints only the result line.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/web/step_until.h"
#include "io/http/http_controller.h"
#include "update/engine/asset_update.h"
#include "update/engine/update_sequence.h"
#include "update/game_setting.h"

using namespace tessera;

namespace {

constexpr std::array<std::string_view, 7> STEPS = {"LoadStaticConfig", "CheckOutGameRes", "FetchVersionConfig",
                                                   "UpdateGameRes",    "UpdateScript",    "ValidateScript",
                                                   "done"};

size_t StepIndex(std::string_view step) {
  return size_t(std::find(STEPS.begin(), STEPS.end(), step) - STEPS.begin());
}

// Whether the update has come as far as `point` (see --pause-at).
uintmax_t LargestPartial(const std::string& dataDir) {
  uintmax_t largest = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dataDir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() == ".tmp" && it->is_regular_file(ec)) largest = std::max(largest, it->file_size(ec));
  }
  return largest;
}

bool Reached(const std::string& point, const UpdateSequence& sequence, const UpdateState& state,
             const std::string& dataDir) {
  const size_t colon = point.find(':');
  const std::string kind = point.substr(0, colon), value = point.substr(colon + 1);
  if (kind == "step") return StepIndex(sequence.step) >= StepIndex(value) && StepIndex(value) < STEPS.size();
  const long count = std::atol(value.c_str());
  if (kind == "transfer") return state._finishedCount + state._downloadingCount >= count;
  if (kind == "stored") return state._finishedCount >= count;
  if (kind == "partial") return LargestPartial(dataDir) >= uintmax_t(count);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string packageDir, dataDir, httpRoot, resDir = "game", pauseAt;
  std::vector<std::string> publicKeys;
  double stall = 30;
  std::optional<double> retryJitter;
  bool realTime = false, quiet = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i], value = argv[i + 1];
    if (name == "--package") packageDir = value;
    else if (name == "--data") dataDir = value;
    else if (name == "--http-root") httpRoot = value;
    else if (name == "--res-dir") resDir = value;
    else if (name == "--public-key") publicKeys.push_back(value);
    else if (name == "--stall") stall = std::atof(value.c_str());
    else if (name == "--pause-at") pauseAt = value;
    else if (name == "--retry-jitter") retryJitter = std::atof(value.c_str());
    else if (name == "--real-time") realTime = value == "1";
    else if (name == "--quiet") quiet = value == "1";
    else {
      std::fprintf(stderr, "unknown option %s\n", name.c_str());
      return 1;
    }
  }
  if (packageDir.empty() || dataDir.empty() || httpRoot.empty()) {
    std::fprintf(stderr, "usage: tessera-update-driver --package DIR --data DIR --http-root URL [--res-dir NAME]\n");
    return 1;
  }
  engine::Engine engine(engine::EngineConfig{.dataFolder = dataDir, .packageFolder = packageDir});
  GameDebug::SetWriteLog(false);
  GameDebug::SetWriteError(false);
  GameSetting::HttpRoot = httpRoot;
  GameSetting::TestHttpRoot = httpRoot;
  GameSetting::ResDir = resDir;
  HttpController::Instance().Setup(HttpSettings{.httpDnsServer = ""});
  AssetUpdate* update = AssetUpdate::CreateInstance();
  UpdateSettings settings = UpdateSettings::WithPublicKeys(publicKeys);
  settings.stallSeconds = stall;
  if (retryJitter) settings.retryJitter = [share = *retryJitter] { return share; };
  update->SetSettings(settings);
  UpdateHost host;
  host.networkType = [] { return std::optional<std::string>("WIFI"); };
  update->SetHost(host);
  UpdateSequence sequence(*update);
  sequence.Start();
  long frame = 0;
  auto frameDone = [&] {
    if (!quiet) {
      std::printf("frame %ld\n", ++frame);
      std::fflush(stdout);
    }
    if (!pauseAt.empty() && !sequence.ended() && Reached(pauseAt, sequence, update->state(), dataDir)) {
      std::printf("paused %s\n", pauseAt.c_str());
      std::fflush(stdout);
      for (;;) ::pause();
    }
    return sequence.ended();
  };
  bool ended = false;
  if (realTime) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto last = start;
    while (!ended && Clock::now() - start < std::chrono::minutes(10)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const auto now = Clock::now();
      engine.Step(std::chrono::duration<float>(now - last).count());
      last = now;
      ended = frameDone();
    }
  } else {
    ended = engine::StepUntil(engine, frameDone, 0.05f, 2'000'000);
  }
  if (ended && sequence.finished) {
    std::printf("result finished\n");
    return 0;
  }
  std::printf("result error: %s\n", !ended                  ? "timed out"
                                    : sequence.staticConfigError ? sequence.staticConfigError->c_str()
                                    : sequence.errors.empty()     ? ""
                                                                  : sequence.errors[0].c_str());
  return 2;
}
