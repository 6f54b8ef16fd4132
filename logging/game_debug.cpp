/*
 * Filters messages by level and passes them to the engine's log, the log and error files and
 * Crasheye. Init also hooks the engine's log, so errors raised elsewhere come back through Log and
 * LogError; two thread-local flags keep the facade from hearing itself. Files are opened by the
 * first write that needs them, under one mutex. Messages queued from other threads wait in
 * Pending() until CallUpdate logs them on its own thread.
 */
#include "logging/game_debug.h"

#include "engine/core/marked_list.h"

#include <atomic>
#include <ctime>
#include <vector>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "engine/core/per_engine.h"
#include "logging/crasheye.h"
#include "engine/engine.h"
#include "engine/log/engine_log.h"

namespace tessera {
namespace fs = std::filesystem;
using engine::EngineLog;
using engine::LogKind;

namespace {

constexpr int kLinesPerLogFile = 10000;  // the opening line leaves the counter at 0: 10001 lines a file
// The plain time stamp counts as the first attempt, then the suffixes _1 to _9.
constexpr int kLogNameAttempts = 10;

struct FileState {
  std::mutex mutex;
  std::string logPath;
  std::optional<std::ofstream> logWriter;
  bool logWriterBroken = false;  // a write failed: drop lines until the next rotation
  // Once set, log lines are skipped until Reset; Release leaves it as it is.
  bool logFilesUnavailable = false;
  int logCount = 0;
  std::optional<std::ofstream> errorWriter;
  bool errorWriterBroken = false;
};

struct Queues {
  std::mutex mutex;
  engine::MarkedList<std::string> logQueue{GameDebug::work};
  engine::MarkedList<std::string> errorQueue{GameDebug::work};
  std::atomic<bool> pending{false};  // lets the per-frame drain skip the lock when idle
};

std::atomic<int> currentLevel{GameDebug::LEVEL_LOG};
std::atomic<bool> writeLog{true};
std::atomic<bool> writeError{true};
std::atomic<EngineLog::HookId> hookId{0};
// Per thread, so an error on another thread is still handled while this one is inside the hook.
thread_local bool insideHook = false;
thread_local bool facadeWriting = false;

FileState& Files() {
  static FileState files;
  return files;
}
Queues& Pending() {
  static Queues queues;
  return queues;
}

void EnlistWithEngine() { engine::PerEngineReset<&GameDebug::Reset>(); }

// Writes to the engine's log without the facade's own hook seeing it.
void WriteEngineLog(LogKind kind, std::string_view msg, std::string_view stack = {}) {
  // The old value is put back instead of false, so a nested call does not end the outer call's
  // protection.
  bool was = facadeWriting;
  facadeWriting = true;
  EngineLog::Write(kind, msg, stack);
  facadeWriting = was;
}

std::mutex clockMutex;
std::function<std::time_t()> clockOverride;

std::string LocalTime(const char* pattern) {
  std::time_t now;
  {
    std::lock_guard lock(clockMutex);
    // A replacement clock runs with clockMutex held, and with Files().mutex as well when a file is
    // being named. It must not write log messages or call SetClock, or it would deadlock.
    now = clockOverride ? clockOverride() : std::time(nullptr);
  }
  std::tm local{};
  localtime_r(&now, &local);
  // The longest pattern in use, %Y%m%d_%H%M%S, gives 15 characters for a four-digit year; a longer
  // one has to fit in 32 with its terminator.
  char buffer[32];
  std::strftime(buffer, sizeof buffer, pattern, &local);
  return buffer;
}

// Requires Files().mutex.
std::string LogPathLocked(FileState& files) {
  // Only success is cached. Without an engine, a data path or a usable folder the result is empty,
  // and the next call tries again.
  if (!files.logPath.empty()) return files.logPath;
  auto* eng = engine::Engine::TryCurrent();
  if (!eng || eng->application().persistentDataPath().empty()) return {};
  fs::path folder = fs::path(eng->application().persistentDataPath()) / "Log";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return {};
  files.logPath = folder.string();
  return files.logPath;
}

// Append mode continues a file that already exists. A failed open empties the optional, so a
// writer that is present was opened successfully.
bool OpenAppend(std::optional<std::ofstream>& writer, const fs::path& path) {
  writer.emplace(path, std::ios::out | std::ios::app);
  if (writer->is_open()) return true;
  writer.reset();
  return false;
}

// Requires Files().mutex. Clearing the broken flag gives logging a fresh try at each rotation
// after a failed write.
void OpenLogFile(FileState& files) {
  files.logWriter.reset();
  files.logWriterBroken = false;
  std::string folder = LogPathLocked(files);
  if (folder.empty()) {
    files.logFilesUnavailable = true;
    return;
  }
  std::string stamp = LocalTime("%Y%m%d_%H%M%S");
  if (OpenAppend(files.logWriter, fs::path(folder) / (stamp + ".log"))) return;
  // A suffix is tried only when opening fails. An existing file is no obstacle, so two openings
  // within one second continue the same file.
  for (int counter = 1; counter < kLogNameAttempts; ++counter) {
    if (OpenAppend(files.logWriter, fs::path(folder) / (stamp + "_" + std::to_string(counter) + ".log"))) return;
  }
  // Nothing can be opened (folder not writable, storage full): skip file logging for the run.
  files.logFilesUnavailable = true;
}

void WriteLogFile(std::string_view line) {
  auto& files = Files();
  std::lock_guard lock(files.mutex);
  if (files.logFilesUnavailable) return;
  // Lines dropped after a failed write are counted too, which is what leads to the next rotation:
  // after a failure at 4000, the next 6000 lines are lost and the one after them opens a new file.
  ++files.logCount;
  if ((!files.logWriter && !files.logWriterBroken) || files.logCount > kLinesPerLogFile) {
    OpenLogFile(files);
    files.logCount = 0;
  }
  if (!files.logWriter) return;
  *files.logWriter << line << '\n';
  // Flushed before the test below, since a full disk may only show once the buffer is written out.
  files.logWriter->flush();
  if (!files.logWriter->good()) {
    files.logWriter.reset();
    files.logWriterBroken = true;
  }
}

void WriteErrorFile(std::string_view msg, std::string_view stack) {
  auto& files = Files();
  std::lock_guard lock(files.mutex);
  if (files.errorWriterBroken) return;
  if (!files.errorWriter) {
    std::string folder = LogPathLocked(files);
    if (folder.empty()) return;
    // The hour in the name is that of the opening; the writer then stays on this file until
    // Release or a failed write. A failed open is not remembered, so the next error tries again.
    if (!OpenAppend(files.errorWriter, fs::path(folder) / (LocalTime("%Y%m%d_%H") + ".err"))) return;
  }
  *files.errorWriter << msg << '\n';
  if (!stack.empty()) {
    *files.errorWriter << stack;
    // Ends the stack's last line, so the line feed that follows always leaves a blank line between
    // entries.
    if (stack.back() != '\n') *files.errorWriter << '\n';
  }
  *files.errorWriter << '\n';
  files.errorWriter->flush();
  if (!files.errorWriter->good()) {
    files.errorWriter.reset();
    files.errorWriterBroken = true;
  }
}

void OnMessageReceived(std::string_view message, std::string_view stackTrace, LogKind kind) {
  if (insideHook || facadeWriting) return;
  if (message.empty() || (kind != LogKind::Error && kind != LogKind::Exception)) return;
  insideHook = true;
  std::string msg(message);
  std::string stack(stackTrace);
  // An engine error thus reaches the log file as well as the error file, whereas a direct LogError
  // call writes only to the error file.
  GameDebug::Log(msg);
  GameDebug::LogError(msg, stack);
  insideHook = false;
}

}  // namespace

void GameDebug::Init(bool startLog) {
  EnlistWithEngine();
  // A repeated Init keeps the hook it has and only sets the level; a second hook would record each
  // engine error twice.
  if (hookId.load() == 0) hookId = EngineLog::AddHook(OnMessageReceived);
  currentLevel = startLog ? LEVEL_LOG : LEVEL_ERROR;
}

// A message passes when the level is at least its own, so 1 keeps errors and warnings but drops
// Log, and 0 drops them all.
void GameDebug::SetLogLevel(int level) { currentLevel = level; }
int GameDebug::logLevel() { return currentLevel.load(); }

void GameDebug::Log(std::string_view msg) {
  if (currentLevel < LEVEL_LOG) return;
  EnlistWithEngine();
  WriteEngineLog(LogKind::Log, msg);
  if (writeLog) WriteLogFile(msg);
}

void GameDebug::LogWarning(std::string_view msg) {
  if (currentLevel < LEVEL_ERROR) return;
  EnlistWithEngine();
  WriteEngineLog(LogKind::Warning, msg);
}

void GameDebug::LogError(std::string_view msg, std::optional<std::string_view> stackTrace) {
  if (currentLevel < LEVEL_ERROR) return;
  EnlistWithEngine();
  // Only a missing trace is replaced by the current stack; one that is given but empty stays
  // empty.
  std::string stack = stackTrace ? std::string(*stackTrace) : engine::CurrentStackTrace(2);
  WriteEngineLog(LogKind::Error, msg, stack);
  if (writeError) WriteErrorFile(msg, stack);
  Crasheye::SendScriptException(msg, ReverseStackTrace(stack), "cs");
}

void GameDebug::LogLuaError(std::string_view msg, std::string_view stackTrace) {
  if (currentLevel < LEVEL_ERROR) return;
  EnlistWithEngine();
  std::string text(msg);
  text += '\n';
  text += stackTrace;
  WriteEngineLog(LogKind::Error, text);
  if (writeError) WriteErrorFile(msg, stackTrace);
  Crasheye::SendScriptException(msg, ReverseStackTrace(stackTrace), "lua");
}

// Throws whatever the level is, and logs nothing itself.
void GameDebug::LogLuaException(std::string_view msg) { throw LuaException(std::string(msg)); }

// Crasheye is not called directly here: the report gets there through the hook and LogError, so
// that part depends on Init having installed the hook.
void GameDebug::LogException(const std::exception& e) {
  if (currentLevel < LEVEL_ERROR) return;
  EnlistWithEngine();
  std::string stack;
  std::string text;
  // A TracedError brings its own stack. For others the stack is that of this logging call, and the
  // type name is put in front of what().
  if (auto* traced = dynamic_cast<const engine::TracedError*>(&e)) {
    stack = traced->stackTrace();
    text = e.what();
  } else {
    stack = engine::CurrentStackTrace(2);
    text = engine::ExceptionTypeName(e) + ": " + e.what();
  }
  // Goes to the engine's log as an exception, which the hook sees as well.
  EngineLog::Write(LogKind::Exception, text, stack);
  if (writeError) WriteErrorFile(text + "\n" + stack, stack);
}

void GameDebug::LogInMainThread(std::string msg) {
  // The level is tested here and again when CallUpdate logs the message, so lowering it in between
  // drops what is queued.
  if (currentLevel < LEVEL_LOG) return;
  std::lock_guard lock(Pending().mutex);
  Pending().logQueue.push_back(std::move(msg));
  Pending().pending = true;
}

void GameDebug::LogErrorInMainThread(std::string msg) {
  if (currentLevel < LEVEL_ERROR) return;
  std::lock_guard lock(Pending().mutex);
  Pending().errorQueue.push_back(std::move(msg));
  Pending().pending = true;
}

void GameDebug::CallUpdate() {
  auto& queues = Pending();
  if (!queues.pending.load(std::memory_order_acquire)) {
    // The lists, not the flag: a message is pushed (raising the mark) before the flag is set.
    work.LowerIfIdle([&] {
      std::lock_guard lock(queues.mutex);
      return queues.logQueue.empty() && queues.errorQueue.empty();
    });
    return;
  }
  std::vector<std::string> logs, errors;
  {
    std::lock_guard lock(queues.mutex);
    logs = queues.logQueue.Take();
    errors = queues.errorQueue.Take();
    // Cleared under the same lock that empties the queues, so a message pushed afterwards sets it
    // again and is not overlooked.
    queues.pending = false;
  }
  // Messages queued while draining wait for the next frame.
  for (auto& msg : logs) Log(msg);
  // No stack was queued with the message, so the one recorded is that of this drain, not of the
  // thread that reported the error.
  for (auto& msg : errors) LogError(msg);
}

void GameDebug::Release() {
  // The exchange hands the id to one caller only, so a second Release does not remove the hook
  // again.
  if (auto id = hookId.exchange(0)) EngineLog::RemoveHook(id);
  auto& files = Files();
  std::lock_guard lock(files.mutex);
  files.logWriter.reset();
  files.logWriterBroken = false;
  files.errorWriter.reset();
  files.errorWriterBroken = false;
  files.logCount = 0;
}

std::string GameDebug::LogPath() {
  auto& files = Files();
  std::lock_guard lock(files.mutex);
  return LogPathLocked(files);
}

void GameDebug::SetWriteLog(bool enabled) { writeLog = enabled; }
void GameDebug::SetWriteError(bool enabled) { writeError = enabled; }

std::string GameDebug::ReverseStackTrace(std::string_view stackTrace) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  // The <= lets a trailing line feed yield a last empty piece: "a\nb" becomes "b\na\n", but
  // "a\nb\n" becomes "\nb\na\n". Empty input gives a single line feed.
  while (start <= stackTrace.size()) {
    size_t end = stackTrace.find('\n', start);
    if (end == std::string_view::npos) end = stackTrace.size();
    pieces.push_back(stackTrace.substr(start, end - start));
    start = end + 1;
  }
  std::string reversed;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    reversed += *it;
    reversed += '\n';
  }
  return reversed;
}

void GameDebug::SetClock(std::function<std::time_t()> clock) {
  std::lock_guard lock(clockMutex);
  clockOverride = std::move(clock);
}

void GameDebug::Reset() {
  // Release locks Files().mutex itself, so it has to return before the block below takes that
  // mutex, which is not recursive.
  Release();
  SetClock({});
  {
    auto& files = Files();
    std::lock_guard lock(files.mutex);
    files.logPath.clear();
    files.logFilesUnavailable = false;
  }
  {
    // The pending flag may stay set; the next CallUpdate then just drains two empty queues and
    // clears it.
    std::lock_guard lock(Pending().mutex);
    Pending().logQueue.clear();
    Pending().errorQueue.clear();
  }
  currentLevel = LEVEL_LOG;
  writeLog = true;
  writeError = true;
  Crasheye::Reset();
}

}  // namespace tessera
