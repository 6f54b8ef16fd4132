#pragma once
// Script bindings of the engine's audio, in the `engine` table:
//   engine.AudioClip    name (from engine.Object), samples, channels,
//                       frequency, length
//   engine.AudioSource  a component: clip, loop, volume (read and write),
//                       isPlaying, time, Play(), Stop()
//   engine.Microphone   devices, Start(device, loop, lengthSec, frequency),
//                       End(device), IsRecording(device), GetPosition(device)
// Register after the engine bindings.

#include "lua/lua_state.h"

namespace tessera::engine {

void RegisterAudioBindings(lua::LuaState& state);

}  // namespace tessera::engine
