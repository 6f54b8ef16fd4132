// engine.Time: the frame clock, read (and scaled) by scripts.

#include "engine/time/time.h"
#include "lua/class_builder.h"
#include "lua/engine_bindings/current_engine.h"
#include "lua/engine_bindings/engine_bindings.h"

namespace tessera::lua {

void RegisterTime(LuaState& state) {
  // The engine is looked up at each access and not once at registration. Registering therefore
  // needs no running engine, and reading engine.Time.deltaTime while none runs throws at that
  // moment.
  auto time = []() -> engine::Time& { return CurrentEngine().time(); };
  // The accessors capture the lookup lambda by value because the local is gone once this function
  // returns. Only timeScale has a setter.
  state.Class<engine::Time>("engine.Time")
      .StaticProperty("deltaTime", [time] { return time().deltaTime(); })
      .StaticProperty("unscaledDeltaTime", [time] { return time().unscaledDeltaTime(); })
      .StaticProperty("time", [time] { return time().time(); })
      .StaticProperty("unscaledTime", [time] { return time().unscaledTime(); })
      .StaticProperty("realtimeSinceStartup", [time] { return time().realtimeSinceStartup(); })
      .StaticProperty("frameCount", [time] { return time().frameCount(); })
      .StaticProperty("timeScale", [time] { return time().timeScale(); },
                      [time](float scale) { time().set_timeScale(scale); });
}

}  // namespace tessera::lua
