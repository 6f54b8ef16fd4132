#pragma once
// The engine's own log (the platform console). Anything may write to it from
// any thread; hooks observe every message. The desktop player mirrors it to
// stdout through a hook.

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessera::engine {

enum class LogKind { Log, Warning, Assert, Error, Exception };

std::string_view LogKindName(LogKind kind);

class EngineLog {
 public:
  // message, stack trace text (may be empty), kind. Called on the writing
  // thread, outside any engine lock, so a hook may write to the log again.
  using Hook = std::function<void(std::string_view message, std::string_view stackTrace, LogKind kind)>;
  using HookId = uint64_t;

  static void Write(LogKind kind, std::string_view message, std::string_view stackTrace = {});
  static void Log(std::string_view message) { Write(LogKind::Log, message); }
  static void LogWarning(std::string_view message) { Write(LogKind::Warning, message); }
  // Errors carry the caller's stack trace.
  static void LogError(std::string_view message);
  // "TypeName: what" with the current stack trace.
  static void LogException(const std::exception& e);

  static HookId AddHook(Hook hook);
  static void RemoveHook(HookId id);
  static void RemoveAllHooks();

  // When no hook is installed, messages go to stderr (off by default in tests).
  static void SetFallbackToStderr(bool enabled);
};

// An exception that carries the stack trace of where it arose (a script
// error carries its Lua traceback). The engine logs that trace with it.
class TracedError : public std::runtime_error {
 public:
  TracedError(const std::string& message, std::string stackTrace)
      : std::runtime_error(message), stackTrace_(std::move(stackTrace)) {}
  const std::string& stackTrace() const { return stackTrace_; }

 private:
  std::string stackTrace_;
};

// The current native call stack as text, one frame per line, innermost first.
std::string CurrentStackTrace(int skipFrames = 1);

// Demangled dynamic type name of an exception (for "Type: message" texts).
std::string ExceptionTypeName(const std::exception& e);

}  // namespace tessera::engine
