#pragma once
// GlobalEventHanlder: the scripts' one global event function, through which
// framework components report events about objects the scripts gave an id
// (the id always comes first). Installed by Utils.SetGlobalEventHanlder;
// replacing it disposes the previous one; events raised while none is
// installed are dropped. Calls are protected: a script error is reported by
// the binding layer and the caller goes on. Main thread; cleared with the
// engine.

#include "lua/script_function.h"

namespace tessera {

class GlobalEventHanlder {
 public:
  static void SetCallback(lua::ScriptFunction callback);
  static bool HasCallback();
  // Calls the global function with (id, args...); false when none is
  // installed or the script failed.
  template <class... Args>
  static bool Call(int32_t id, const Args&... args) {
    const lua::ScriptFunction* fn = Callback();
    return fn && fn->Call(id, args...);
  }

 private:
  static const lua::ScriptFunction* Callback();
};

}  // namespace tessera
