#pragma once
// Records what reaches the engine's log while it lives: the engine's own
// messages and every message the GameDebug facade passes on. Safe to write
// from any thread.

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/log/engine_log.h"

namespace tessera::testing {

class LogCapture {
 public:
  struct Line {
    engine::LogKind kind;
    std::string message;
    std::string stackTrace;
  };

  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> lines() const;
  // Every message, in order.
  std::vector<std::string> Messages() const;
  // Messages of one kind, in order.
  std::vector<std::string> Of(engine::LogKind kind) const;
  // Messages of the error and exception kinds, in order.
  std::vector<std::string> Errors() const;
  // A message equal to `message` was logged.
  bool Has(std::string_view message) const;
  // A logged message contains `text`.
  bool Contains(std::string_view text) const;
  size_t Count(std::string_view message) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  engine::EngineLog::HookId id_ = 0;
};

}  // namespace tessera::testing
