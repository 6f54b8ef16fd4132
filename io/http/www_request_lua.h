#pragma once
// Script bindings of the web request services:
//   engine.WebRequest  the finished (or running) request handed to callbacks:
//                      url, method, isDone, error (nil when none), text,
//                      bytes, responseCode, downloadProgress, uploadProgress,
//                      downloadedBytes, GetResponseHeader(name), Abort(),
//                      Dispose()
//   WWWRequest         WWWRequest.Instance, :Get(url [, fn]),
//                      :Post(url, headers, data [, fn]); fn(request) is
//                      called once when the request has finished.
// Register after the engine bindings (WWWRequest is a Component).

#include "lua/lua_state.h"

namespace tessera {

void RegisterWebRequest(lua::LuaState& state);
void RegisterWWWRequest(lua::LuaState& state);

}  // namespace tessera
