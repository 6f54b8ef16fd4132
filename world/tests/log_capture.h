/*
 * Hooks the engine log for the object's lifetime, copying each message with its kind into a
 * mutex-guarded list that the queries read through lines().
 */
#pragma once
// Records the engine log's messages during a test.

#include <mutex>
#include <string>
#include <vector>

#include "engine/log/engine_log.h"

namespace tessera::testing {

class LogCapture {
 public:
  LogCapture() {
    // The hook captures this, so it must be removed before the object's memory goes; the
    // destructor does that.
    id_ = engine::EngineLog::AddHook([this](std::string_view message, std::string_view, engine::LogKind kind) {
      std::lock_guard lock(mutex_);
      lines_.push_back({std::string(message), kind});
    });
  }
  ~LogCapture() { engine::EngineLog::RemoveHook(id_); }

  struct Line {
    std::string message;
    engine::LogKind kind;
  };
  // Returns a copy taken under the lock, so callers loop without holding it and miss messages
  // logged afterwards.
  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Messages of one kind, in order.
  std::vector<std::string> Of(engine::LogKind kind) const {
    std::vector<std::string> found;
    for (const Line& line : lines()) {
      if (line.kind == kind) found.push_back(line.message);
    }
    return found;
  }
  std::vector<std::string> Errors() const { return Of(engine::LogKind::Error); }
  bool Has(std::string_view message) const {
    for (const Line& line : lines()) {
      if (line.message == message) return true;
    }
    return false;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  engine::EngineLog::HookId id_ = 0;
};

}  // namespace tessera::testing
