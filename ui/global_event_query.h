#pragma once
// GlobalEventQuery: calls the scripts' global event function for its first
// result, for the one caller that reads one (the text validator of
// UIEventHandler, which asks (id, 51, character) and uses the returned
// character). Every other event goes through GlobalEventHanlder, which
// drops results.
//
// Utils.SetGlobalEventHanlder installs the same function in both; a query
// is made only while GlobalEventHanlder has a function installed. Main
// thread; cleared with the engine.

#include <cstdint>
#include <optional>

#include "assets/global_event_hanlder.h"
#include "lua/script_function.h"

namespace tessera {

class GlobalEventQuery {
 public:
  static void Set(lua::ScriptFunction callback);

  // The first result of the global function called with (id, args...), or
  // nullopt when none is installed or the script failed.
  template <class... Args>
  static std::optional<lua::ScriptValue> Invoke(int32_t id, const Args&... args) {
    const lua::ScriptFunction* fn = Function();
    if (!fn || !GlobalEventHanlder::HasCallback()) return std::nullopt;
    return fn->Invoke(id, args...);
  }

 private:
  static const lua::ScriptFunction* Function();
};

}  // namespace tessera
