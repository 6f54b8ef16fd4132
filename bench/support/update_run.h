#pragma once
// One whole update sequence of the real update engine, as the benchmarks
// run it: a fresh engine over `root`/data and `root`/package, the
// configuration server at `httpRoot`, Wi-Fi, frames of 16 ms stepped until
// the sequence ends. `eachFrame` (optional) runs once per frame. True when
// every step finished.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "engine/web/step_until.h"
#include "io/http/http_controller.h"
#include "update/engine/asset_update.h"
#include "update/engine/update_sequence.h"
#include "update/game_setting.h"

namespace tessera::bench {

inline bool RunUpdateSequence(const std::filesystem::path& root, const std::string& httpRoot,
                              const std::function<void()>& eachFrame = {}) {
  engine::Engine engine(
      engine::EngineConfig{.dataFolder = (root / "data").string(), .packageFolder = (root / "package").string()});
  GameSetting::HttpRoot = httpRoot;
  GameSetting::ResDir = "game";
  HttpController::Instance().Setup(HttpSettings{.httpDnsServer = ""});
  AssetUpdate* update = AssetUpdate::CreateInstance();
  UpdateHost host;
  host.networkType = [] { return std::optional<std::string>("WIFI"); };
  update->SetHost(host);
  UpdateSequence sequence(*update);
  if (eachFrame) eachFrame();
  sequence.Start();
  engine::StepUntil(
      engine,
      [&] {
        if (eachFrame) eachFrame();
        return sequence.ended();
      },
      0.016f, 1'000'000);
  return sequence.finished;
}

}  // namespace tessera::bench
