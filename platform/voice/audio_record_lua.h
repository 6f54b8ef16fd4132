#pragma once
// Script binding of AudioRecord (also publishes the engine's audio classes):
//   AudioRecord.Instance, :StartRecord(minSeconds, maxSeconds),
//   :EndRecord(), :SaveToAmr(path), :SaveToWav(file),
//   :GetRecordVolume(size), :PlayAmr(path), :GetClipAmr(path) -> code, clip
// Register after the engine bindings.

#include "lua/lua_state.h"

namespace tessera {

void RegisterAudioRecord(lua::LuaState& state);

}  // namespace tessera
