/*
 * Hooks into the engine log on construction, copies each message the hook receives into a list,
 * and unhooks on destruction, so a test can read back what was logged in that scope.
 */
#pragma once
// Collects what reaches the engine's log (GameDebug mirrors every accepted
// message there) while it lives.

#include <string>
#include <vector>

#include "engine/log/engine_log.h"

namespace tessera::timing_test {

class LogCapture {
 public:
  struct Line {
    engine::LogKind kind;
    std::string message;
    std::string stackTrace;
  };

  LogCapture() {
    id_ = engine::EngineLog::AddHook([this](std::string_view m, std::string_view s, engine::LogKind k) {
      lines.push_back({k, std::string(m), std::string(s)});
    });
  }
  ~LogCapture() { engine::EngineLog::RemoveHook(id_); }
  // The hook captured this object's address, and a copy would remove the same hook a second time.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Messages(engine::LogKind kind) const {
    std::vector<std::string> found;
    for (const auto& l : lines) {
      if (l.kind == kind) found.push_back(l.message);
    }
    return found;
  }

  std::vector<Line> lines;

 private:
  engine::EngineLog::HookId id_;
};

}  // namespace tessera::timing_test
