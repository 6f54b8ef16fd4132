// engine.PlayerPrefs: the persisted preferences ("lan" among them) for scripts.

#include <optional>
#include <string>

#include "engine/prefs/player_prefs.h"
#include "lua/class_builder.h"
#include "lua/engine_bindings/current_engine.h"
#include "lua/engine_bindings/engine_bindings.h"

namespace tessera::lua {

// Publishes the preferences as static functions, so scripts use the class table and need no
// instance. Fallbacks are optional in the getters: GetInt("lives") passes 0 to the engine, while
// GetInt("lives", 3) passes 3.
void RegisterPlayerPrefs(LuaState& state) {
  using engine::PlayerPrefs;
  // Looks the engine up on each call instead of at registration. The bindings can therefore be
  // registered before an engine runs, and a call made while none runs throws from CurrentEngine.
  // The lambda captures nothing, so each binding can hold its own copy.
  auto prefs = []() -> PlayerPrefs& { return CurrentEngine().prefs(); };
  state.Class<PlayerPrefs>("engine.PlayerPrefs")
      .Static("HasKey", [prefs](const std::string& key) { return prefs().HasKey(key); })
      .Static("DeleteKey", [prefs](const std::string& key) { prefs().DeleteKey(key); })
      .Static("DeleteAll", [prefs] { prefs().DeleteAll(); })
      .Static("GetString", [prefs](const std::string& key, std::optional<std::string> fallback) {
        return prefs().GetString(key, fallback.value_or(""));
      })
      .Static("GetInt", [prefs](const std::string& key, std::optional<int> fallback) {
        return prefs().GetInt(key, fallback.value_or(0));
      })
      .Static("GetFloat", [prefs](const std::string& key, std::optional<float> fallback) {
        return prefs().GetFloat(key, fallback.value_or(0));
      })
      .Static("SetString", [prefs](const std::string& key, std::string value) { prefs().SetString(key, std::move(value)); })
      .Static("SetInt", [prefs](const std::string& key, int value) { prefs().SetInt(key, value); })
      .Static("SetFloat", [prefs](const std::string& key, float value) { prefs().SetFloat(key, value); })
      .Static("Save", [prefs] { return prefs().Save(); });
}

}  // namespace tessera::lua
