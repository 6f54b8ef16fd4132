#pragma once
// LuaError: a script error turned into a C++ exception (a failed protected
// call made through LuaState or ScriptFunction::CallOrThrow). Carries the
// error message and the Lua stack traceback taken where the error was raised.

#include <stdexcept>
#include <string>

namespace tessera::lua {

class LuaError : public std::runtime_error {
 public:
  explicit LuaError(const std::string& message, std::string traceback = {})
      : std::runtime_error(message), traceback_(std::move(traceback)) {}

  // "stack traceback:\n\t..." or empty when none was taken.
  const std::string& traceback() const { return traceback_; }

 private:
  std::string traceback_;
};

}  // namespace tessera::lua
