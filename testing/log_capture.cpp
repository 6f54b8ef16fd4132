/*
 * Hooks into the engine's log for the object's lifetime and appends what the hook is handed to a
 * list guarded by a mutex. The queries work on the copy that lines() takes under that lock, so
 * searching and filtering do not hold up threads that log meanwhile.
 */
#include "testing/log_capture.h"

#include <algorithm>

namespace tessera::testing {

LogCapture::LogCapture() {
  id_ = engine::EngineLog::AddHook([this](std::string_view message, std::string_view stackTrace, engine::LogKind kind) {
    std::lock_guard lock(mutex_);
    lines_.push_back({kind, std::string(message), std::string(stackTrace)});
  });
}

// The hook captures this, so it has to go before the members it writes to.
LogCapture::~LogCapture() { engine::EngineLog::RemoveHook(id_); }

std::vector<LogCapture::Line> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::Messages() const {
  std::vector<std::string> found;
  for (const Line& line : lines()) found.push_back(line.message);
  return found;
}

std::vector<std::string> LogCapture::Of(engine::LogKind kind) const {
  std::vector<std::string> found;
  for (const Line& line : lines()) {
    if (line.kind == kind) found.push_back(line.message);
  }
  return found;
}

std::vector<std::string> LogCapture::Errors() const {
  std::vector<std::string> found;
  for (const Line& line : lines()) {
    if (line.kind == engine::LogKind::Error || line.kind == engine::LogKind::Exception) found.push_back(line.message);
  }
  return found;
}

bool LogCapture::Has(std::string_view message) const { return Count(message) > 0; }

bool LogCapture::Contains(std::string_view text) const {
  // One named copy for both iterators: calling lines() twice would give begin and end of two
  // different vectors.
  const auto all = lines();
  return std::any_of(all.begin(), all.end(), [&](const Line& line) { return line.message.find(text) != std::string::npos; });
}

size_t LogCapture::Count(std::string_view message) const {
  const auto all = lines();
  return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const Line& line) { return line.message == message; }));
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace tessera::testing
