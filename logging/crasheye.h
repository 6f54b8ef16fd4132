#pragma once
// Bridge to the crash-report service. On the desktop there is no native
// service: the bridge records what it was given (application version,
// extra data, script exceptions) so the player can show it and tests can
// read it back. Thread-safe.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessera {

class Crasheye {
 public:
  struct ScriptException {
    std::string message;
    std::string stack;  // outermost call first
    std::string kind;   // "cs" for framework errors, "lua" for script errors
  };

  static void SetAppVersion(std::string_view version);
  static void AddExtraData(std::string_view key, std::string_view value);
  static void SendScriptException(std::string_view message, std::string_view stack, std::string_view kind);

  static std::string AppVersion();
  static std::vector<std::pair<std::string, std::string>> ExtraData();
  static std::vector<ScriptException> ScriptExceptions();
  static void Reset();
};

}  // namespace tessera
