#pragma once
// Shared fixture pieces for the io tests: a scratch folder per test and a
// recorder of everything written to the engine log (the logging facade
// mirrors every message there).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "logging/game_debug.h"
#include "engine/log/engine_log.h"

namespace tessera::testing {

class ScratchFolder {
 public:
  ScratchFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps concurrent runs of the same test (several build
    // folders, repeated runs) apart.
    path_ = std::filesystem::temp_directory_path() / "tessera_io_tests" /
            (std::to_string(getpid()) + "." + info->test_suite_name() + "." + info->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

class LogRecorder {
 public:
  struct Line {
    engine::LogKind kind;
    std::string message;
  };
  LogRecorder() {
    GameDebug::SetWriteLog(false);
    GameDebug::SetWriteError(false);
    id_ = engine::EngineLog::AddHook([this](std::string_view message, std::string_view, engine::LogKind kind) {
      std::lock_guard lock(mutex_);
      lines_.push_back({kind, std::string(message)});
    });
  }
  ~LogRecorder() {
    engine::EngineLog::RemoveHook(id_);
    GameDebug::Reset();
  }
  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Messages of error or exception kind.
  std::vector<std::string> errors() const {
    std::vector<std::string> out;
    for (const auto& line : lines()) {
      if (line.kind == engine::LogKind::Error || line.kind == engine::LogKind::Exception) out.push_back(line.message);
    }
    return out;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& line : lines()) out.push_back(line.message);
    return out;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  engine::EngineLog::HookId id_;
};

inline std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace tessera::testing
