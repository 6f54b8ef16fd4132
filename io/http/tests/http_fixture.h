#pragma once
// A loopback test server over a temporary folder, an engine, and the
// engine log's lines, for the HTTP service tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logging/game_debug.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"
#include "engine/web/step_until.h"
#include "tools/serve/test_server.h"

namespace tessera::http_test {

inline std::string Pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 13 + i / 509);
  return data;
}

class HttpFixture : public ::testing::Test {
 protected:
  HttpFixture() {
    hook_ = engine::EngineLog::AddHook([this](std::string_view m, std::string_view, engine::LogKind) {
      std::lock_guard lock(logMutex_);
      log_.emplace_back(m);
    });
  }
  ~HttpFixture() override {
    engine::EngineLog::RemoveHook(hook_);
    std::filesystem::remove_all(root);
  }

  static std::filesystem::path MakeRoot() {
    auto root = std::filesystem::temp_directory_path() /
                ("tessera_http_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    return root;
  }

  void Write(const std::string& name, std::string_view data) {
    std::filesystem::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << data;
  }

  bool Pump(const std::function<bool()>& done, float frameSeconds = 0.02f) {
    return engine::StepUntil(engine, done, frameSeconds);
  }

  std::vector<std::string> Log() const {
    std::lock_guard lock(logMutex_);
    return log_;
  }
  bool Logged(std::string_view line) const {
    auto lines = Log();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  size_t CountLogged(std::string_view line) const {
    auto lines = Log();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }

  std::filesystem::path root = MakeRoot();
  serve::TestServer server{{.root = root}};
  // After the server: destroyed first, so client connections close before the server stops.
  engine::Engine engine;

 private:
  mutable std::mutex logMutex_;
  std::vector<std::string> log_;
  engine::EngineLog::HookId hook_;
};

}  // namespace tessera::http_test
