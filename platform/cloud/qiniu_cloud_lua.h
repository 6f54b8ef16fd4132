#pragma once
// Script binding of QiniuCloud: SetUploadCallback(fn(key, success)),
// SetDownloadCallback(fn(key, request or nil)), UploadFile(filePath, key,
// mineType), DownloadFile(key), SetAppID(domain, bucket). Register after
// the web request binding (engine.WebRequest), which download callbacks
// receive.

#include "lua/lua_state.h"

namespace tessera {

void RegisterQiniuCloud(lua::LuaState& state);

}  // namespace tessera
