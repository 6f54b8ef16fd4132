/*
 * Loads the desktop device settings from the game's setting text and caches them per engine. The
 * first call of settings() parses the text, and each call with an engine lays the command line's
 * picture path over the cached value. ParseSettings reads the JSON into nested records and joins
 * relative paths to a base folder.
 */
#include "platform/desktop_devices.h"

#include <optional>

#include "engine/core/per_engine.h"
#include "logging/game_debug.h"
#include "engine/engine.h"
#include "update/game_setting.h"
#include "update/json_record.h"

namespace tessera {
namespace {

struct CameraRecord {
  std::string name;
  bool isFrontFacing = false;
  std::string source;
  TESSERA_JSON_FIELDS(name, isFrontFacing, source)
};

struct DesktopRecord {
  std::string microphoneWav;
  std::string photoPicture;
  std::vector<CameraRecord> cameras;
  TESSERA_JSON_FIELDS(microphoneWav, photoPicture, cameras)
};

struct SettingsFile {
  DesktopRecord desktop;
  TESSERA_JSON_FIELDS(desktop)
};

struct State {
  std::optional<DesktopDeviceSettings> settings;
  std::optional<std::string> photoPicture;  // the command line's, over the file's
};

State& TheState() { return engine::PerEngine<State>(); }

std::string Resolve(const std::string& path, const std::filesystem::path& base) {
  // An empty path must stay empty, or it would turn into the base folder and look like a
  // configured one. With base "/data", "x/../mic.wav" becomes "/data/mic.wav".
  if (path.empty() || std::filesystem::path(path).is_absolute() || base.empty()) return path;
  return (base / path).lexically_normal().string();
}

}  // namespace

const DesktopDeviceSettings& DesktopDevices::settings() {
  State& state = TheState();
  if (!state.settings) {
    engine::Engine* engine = engine::Engine::TryCurrent();
    if (!engine) {
      // Static because a reference is returned. Nothing is cached on this path, so a later call
      // can still read the text.
      static const DesktopDeviceSettings none;
      return none;  // read once there is an engine with a package
    }
    auto text = GameSetting::LoadGameSettingText();
    // Missing text caches the defaults, so it is not asked for again.
    state.settings = text ? ParseSettings(*text, engine->application().streamingAssetsPath()) : DesktopDeviceSettings{};
  }
  // Applied on each call, so the override also wins over settings stored later by SetSettings.
  if (state.photoPicture) state.settings->photoPicture = *state.photoPicture;
  return *state.settings;
}

void DesktopDevices::SetSettings(DesktopDeviceSettings settings) { TheState().settings = std::move(settings); }

// The path is used as given; unlike the paths from the settings text, it does not go through
// Resolve.
void DesktopDevices::SetPhotoPicture(std::string path) { TheState().photoPicture = std::move(path); }

DesktopDeviceSettings DesktopDevices::ParseSettings(std::string_view settingsJson, const std::filesystem::path& base) {
  auto parsed = ReadJsonRecord<SettingsFile>(settingsJson);
  if (!parsed) {
    GameDebug::LogError("DesktopDevices: the desktop device settings cannot be read: " + parsed.error());
    // Text that cannot be parsed gives empty settings, which settings() caches like any others, so
    // the error does not repeat on each call.
    return {};
  }
  const DesktopRecord& d = parsed.value().desktop;
  DesktopDeviceSettings out{Resolve(d.microphoneWav, base), Resolve(d.photoPicture, base), {}};
  for (const CameraRecord& c : d.cameras) out.cameras.push_back({c.name, c.isFrontFacing, Resolve(c.source, base)});
  return out;
}

}  // namespace tessera
