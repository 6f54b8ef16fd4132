/*
 * Exposes AudioRecord to Lua, registering the engine's audio classes first because GetClipAmr
 * hands scripts a clip.
 */
#include "platform/voice/audio_record_lua.h"

#include "lua/engine_bindings/audio_lua.h"
#include "lua/lua_binding.h"
#include "platform/voice/audio_record.h"

namespace tessera {

void RegisterAudioRecord(lua::LuaState& state) {
  engine::RegisterAudioBindings(state);
  state.Class<AudioRecord>("AudioRecord")
      .StaticProperty("Instance", [] { return AudioRecord::SharedInstance(); })
      .Method("StartRecord", &AudioRecord::StartRecord)
      .Method("EndRecord", &AudioRecord::EndRecord)
      .Method("SaveToAmr", [](AudioRecord& r, std::string path) { return r.SaveToAmr(path); })
      .Method("SaveToWav", [](AudioRecord& r, std::string file) { return r.SaveToWav(file); })
      .Method("GetRecordVolume", &AudioRecord::GetRecordVolume)
      .Method("PlayAmr", [](AudioRecord& r, std::string path) { return r.PlayAmr(path); })
      .Method("GetClipAmr", [](AudioRecord& r, std::string path) {
        auto [code, clip] = r.GetClipAmr(path);
        // The tuple gives Lua two results, the code first; after a failure the clip pointer is
        // null.
        return std::make_tuple(code, clip.get());
      });
}

}  // namespace tessera
