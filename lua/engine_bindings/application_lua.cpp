// engine.Application: folders, platform, language, quitting.

#include "engine/app/application.h"
#include "lua/class_builder.h"
#include "lua/engine_bindings/current_engine.h"
#include "lua/engine_bindings/engine_bindings.h"

namespace tessera::lua {

void RegisterApplication(LuaState& state) {
  using engine::RuntimePlatform;
  // Looks the application up on each access instead of capturing a reference, so the callables
  // always use the engine that is current at the time of the call.
  auto app = []() -> engine::Application& { return CurrentEngine().application(); };
  state.Class<engine::Application>("engine.Application")
      .StaticProperty("persistentDataPath", [app] { return app().persistentDataPath(); })
      .StaticProperty("streamingAssetsPath", [app] { return app().streamingAssetsPath(); })
      .StaticProperty("platform", [app] { return std::string(engine::RuntimePlatformName(app().platform())); })
      .StaticProperty("isMobilePlatform", [app] { return app().isMobilePlatform(); })
      .StaticProperty("systemLanguage", [app] { return app().systemLanguage(); })
      .StaticProperty("version", [app] { return app().version(); })
      // Ends the run after the current frame.
      .Static("Quit", [app] { app().Quit(); })
      .Static("OpenURL", [app](std::string url) { app().OpenURL(url); });

  // engine.RuntimePlatform.Android == "Android", to compare with Application.platform.
  lua_State* L = state.L();
  // Leaves the table on the stack for the loop to fill; the final lua_pop removes it.
  state.PushTable("engine.RuntimePlatform");
  // Only the platforms listed here become constants; a script reading another name gets nil.
  for (RuntimePlatform platform : {RuntimePlatform::LinuxPlayer, RuntimePlatform::WindowsPlayer,
                                   RuntimePlatform::OSXPlayer, RuntimePlatform::Android,
                                   RuntimePlatform::IPhonePlayer, RuntimePlatform::WindowsEditor}) {
    // Serves as both key and value, and comes from the same function as Application.platform, so
    // the two compare equal in scripts. The std::string also gives lua_setfield the terminated key
    // it needs.
    const std::string name(engine::RuntimePlatformName(platform));
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, -2, name.c_str());
  }
  lua_pop(L, 1);
}

}  // namespace tessera::lua
