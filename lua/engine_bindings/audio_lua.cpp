/*
 * Publishes audio clips, audio sources and the microphone to scripts through the class builder.
 * Clips and sources are bound as objects with bases, which must be registered beforehand, while
 * the microphone has static members only.
 */
#include "lua/engine_bindings/audio_lua.h"

#include "engine/audio/audio_source.h"
#include "engine/audio/microphone.h"
#include "lua/lua_binding.h"

namespace tessera::engine {
namespace {

// Turns the bare pointer from a script into shared ownership, so the source keeps the clip alive.
// The clip must already be owned by a shared_ptr; null stays null, which lets a script clear the
// clip.
std::shared_ptr<AudioClip> Shared(AudioClip* clip) {
  return clip ? std::static_pointer_cast<AudioClip>(clip->shared_from_this()) : nullptr;
}

}  // namespace

void RegisterAudioBindings(lua::LuaState& state) {
  state.Class<AudioClip>("engine.AudioClip")
      .Base<Object>()
      .Property("samples", &AudioClip::samples)
      .Property("channels", &AudioClip::channels)
      .Property("frequency", &AudioClip::frequency)
      .Property("length", &AudioClip::length);

  // The clip getter hands out a bare pointer, and only the setter takes ownership, through Shared.
  state.Class<AudioSource>("engine.AudioSource")
      .Base<Component>()
      .Property(
          "clip", [](AudioSource& s) { return s.clip.get(); },
          [](AudioSource& s, AudioClip* clip) { s.clip = Shared(clip); })
      .Field("loop", &AudioSource::loop)
      .Field("volume", &AudioSource::volume)
      .Property("isPlaying", &AudioSource::isPlaying)
      .Property("time", &AudioSource::time)
      .Method("Play", &AudioSource::Play)
      .Method("Stop", &AudioSource::Stop);

  // Device names are optional, so scripts may leave the device nil in each call.
  state.Class<Microphone>("engine.Microphone")
      .StaticProperty("devices", [] { return Microphone::devices(); })
      .Static("Start",
              [](std::optional<std::string> device, bool loop, int lengthSec, int frequency) {
                return Microphone::Start(device.value_or(""), loop, lengthSec, frequency).get();
              })
      .Static("End", [](std::optional<std::string> device) { Microphone::End(device.value_or("")); })
      .Static("IsRecording", [](std::optional<std::string> device) { return Microphone::IsRecording(device.value_or("")); })
      .Static("GetPosition", [](std::optional<std::string> device) { return Microphone::GetPosition(device.value_or("")); });
}

}  // namespace tessera::engine
