#pragma once
// The census of what crosses the script/native boundary and may leak:
//   - the handles scripts hold to native objects, by class, live and destroyed;
//   - where the scripts keep those whose object is already gone: the path
//     from the globals ("cache.units[3]", "<name>" for a function's upvalue),
//     or from a script function a native object holds ("ScreenResizeManager
//     SetOnOrientationChangedCallback → ui/panel.lua:12<panel>.root");
//   - the script functions native objects hold: the holder, the member the
//     function came through and where the function is defined
//     ("UIButton 'OK' AddOnClick → game/menu.lua:12"), and whether the
//     holder is itself destroyed.
// Utils.LeakCensus() gives it to scripts as a table ({class, alive,
// destroyed} rows under "classes", {class, path} under "destroyed",
// {class, object, event, source, destroyed, text} under "callbacks"); the
// window's overlay shows it. Main thread only.

#include <cstddef>
#include <string>
#include <vector>

struct lua_State;

namespace tessera {

namespace lua {
class LuaState;
}

struct LeakCensus {
  struct ClassCount {
    std::string name;
    std::size_t alive = 0;
    std::size_t destroyed = 0;
  };
  struct GoneHandle {
    std::string className;
    std::string path;
  };
  struct HeldFunction {
    std::string ownerClass;
    std::string ownerName;
    std::string event;
    std::string source;  // "game/menu.lua:12", "[C]" for a C function
    bool ownerDestroyed = false;
    std::string text;    // "UIButton 'OK' AddOnClick → game/menu.lua:12"
  };
  std::vector<ClassCount> classes;
  std::vector<GoneHandle> destroyed;
  std::vector<HeldFunction> callbacks;
};

LeakCensus TakeLeakCensus(lua::LuaState& state);

// Pushes the census table; returns 1 (a Lua C function's result count).
int PushLeakCensus(lua_State* L);

}  // namespace tessera
