/*
 * Passes each log message to the installed hooks, or to stderr when there are none and the
 * fallback is on. All state sits in one table whose mutex covers the hook list and the id counter.
 * Write copies the list under that mutex and calls the hooks after releasing it. LogError and
 * LogException take a stack trace first and then go through Write.
 */
#include "engine/log/engine_log.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace tessera::engine {
namespace {

struct HookTable {
  std::mutex mutex;
  // Shared ownership lets the copy taken by Write keep a hook alive while another thread removes
  // it.
  std::vector<std::pair<EngineLog::HookId, std::shared_ptr<EngineLog::Hook>>> hooks;
  EngineLog::HookId nextId = 1;
  // Atomic because it is set and read without the mutex.
  std::atomic<bool> fallbackToStderr{false};
};

HookTable& Table() {
  // Built on first use, so logging from another file's static initialiser finds a ready table.
  static HookTable table;
  return table;
}

std::string Demangle(const char* name) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence the free deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

}  // namespace

std::string_view LogKindName(LogKind kind) {
  switch (kind) {
    case LogKind::Log: return "Log";
    case LogKind::Warning: return "Warning";
    case LogKind::Assert: return "Assert";
    case LogKind::Error: return "Error";
    case LogKind::Exception: return "Exception";
  }
  return "Log";
}

void EngineLog::Write(LogKind kind, std::string_view message, std::string_view stackTrace) {
  auto& table = Table();
  std::vector<std::shared_ptr<Hook>> hooks;
  {
    // Held for the copy only: a hook that logs or changes the hooks would otherwise deadlock on
    // this non-recursive mutex.
    std::lock_guard lock(table.mutex);
    hooks.reserve(table.hooks.size());
    for (auto& [id, hook] : table.hooks) hooks.push_back(hook);
  }
  if (hooks.empty()) {
    if (table.fallbackToStderr) {
      // A string_view need not end in a zero byte, so the lengths are passed as precisions.
      std::fprintf(stderr, "[%.*s] %.*s\n", int(LogKindName(kind).size()), LogKindName(kind).data(),
                   int(message.size()), message.data());
    }
    return;
  }
  for (auto& hook : hooks) (*hook)(message, stackTrace, kind);
}

// Skipping 2 frames drops CurrentStackTrace and this function, so the trace starts at the caller.
void EngineLog::LogError(std::string_view message) { Write(LogKind::Error, message, CurrentStackTrace(2)); }

void EngineLog::LogException(const std::exception& e) {
  Write(LogKind::Exception, ExceptionTypeName(e) + ": " + e.what(), CurrentStackTrace(2));
}

EngineLog::HookId EngineLog::AddHook(Hook hook) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  HookId id = table.nextId++;
  table.hooks.emplace_back(id, std::make_shared<Hook>(std::move(hook)));
  return id;
}

// A Write that has already copied the list may still call the hook after this returns.
void EngineLog::RemoveHook(HookId id) {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  std::erase_if(table.hooks, [id](const auto& entry) { return entry.first == id; });
}

void EngineLog::RemoveAllHooks() {
  auto& table = Table();
  std::lock_guard lock(table.mutex);
  table.hooks.clear();
}

void EngineLog::SetFallbackToStderr(bool enabled) { Table().fallbackToStderr = enabled; }

std::string CurrentStackTrace(int skipFrames) {
  void* frames[64];
  int count = backtrace(frames, 64);
  // backtrace_symbols returns one block for the pointers and their texts, so a single free
  // releases both.
  std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
  std::string text;
  if (!symbols) return text;
  for (int i = skipFrames; i < count; ++i) {
    std::string line = symbols.get()[i];
    // "binary(mangled+0x12) [0x...]": demangle the symbol part when present.
    auto open = line.find('(');
    auto plus = line.find('+', open == std::string::npos ? 0 : open);
    // Needs at least one character between '(' and '+': "app(_Z3foov+0x12)" gives "foo()+0x12)",
    // while "app(+0x12)" stays as it is.
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
      line = Demangle(line.substr(open + 1, plus - open - 1).c_str()) + line.substr(plus);
    }
    text += line;
    text += '\n';
  }
  return text;
}

std::string ExceptionTypeName(const std::exception& e) { return Demangle(typeid(e).name()); }

}  // namespace tessera::engine
