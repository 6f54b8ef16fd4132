#pragma once
// The framework's one logging facade. Every message is filtered by level,
// mirrored to the engine's log, appended to the log file in the data
// folder's "Log" folder (a new file after every 10001 lines), and errors go
// to the hourly error file and to the crash-report bridge with their stack.
// Each line is flushed as soon as it is written.
//
// Threads: every operation may be called from any thread; file writes are
// serialised. Code off the main thread should prefer LogInMainThread and
// LogErrorInMainThread, whose messages CallUpdate hands on once per frame.

#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/work_mark.h"

namespace tessera {

// Raised by LogLuaException; the binding layer turns it into a Lua error.
class LuaException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class GameDebug {
 public:
  static constexpr int LEVEL_LOG = 2;
  static constexpr int LEVEL_ERROR = 1;

  // Hooks the engine's log; level LEVEL_LOG when startLog, else LEVEL_ERROR.
  static void Init(bool startLog);
  static void SetLogLevel(int level);
  static int logLevel();

  static void Log(std::string_view msg);
  // A warning for the engine's console only (never written to a file),
  // shown while errors are.
  static void LogWarning(std::string_view msg);
  // Without a stack trace the caller's current stack is recorded.
  static void LogError(std::string_view msg, std::optional<std::string_view> stackTrace = std::nullopt);
  static void LogLuaError(std::string_view msg, std::string_view stackTrace);
  [[noreturn]] static void LogLuaException(std::string_view msg);
  static void LogException(const std::exception& e);

  static void LogInMainThread(std::string msg);
  static void LogErrorInMainThread(std::string msg);
  // Drains both queues: ordinary messages first, then errors.
  static void CallUpdate();
  // Up while either queue holds messages.
  static inline const engine::WorkMark work;

  // Closes the files and unhooks the engine's log. Later messages open new files.
  static void Release();
  // The log folder, created on first request; empty when there is no data folder.
  static std::string LogPath();

  // Switches for file output (both on by default).
  static void SetWriteLog(bool enabled);
  static void SetWriteError(bool enabled);

  // Splits at line feeds and joins the pieces last to first, each followed by a line feed.
  static std::string ReverseStackTrace(std::string_view stackTrace);

  // The wall clock that names the files (tests set their own; empty restores the real one).
  static void SetClock(std::function<std::time_t()> clock);

  // Back to the state before Init (tests; also run when an engine is torn down).
  static void Reset();
};

}  // namespace tessera
