#pragma once
// WWWRequest: the plain GET and POST service for scripts. Each call starts
// an engine web request and a routine that waits for it and then calls the
// callback once with the finished request (whatever its outcome: the caller
// reads its error text, status, bytes or text), after which the callback
// (and the script function it holds) is released.
//
// Requests use the engine's older form: an HTTP error status also sets the
// error text ("404 Not Found").
//
// A component on the scene object "WWWRequest" (kept across scenes), made
// by the Lua host at start. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/component.h"
#include "engine/web/web_request.h"
#include "io/http/scene_singleton.h"

namespace tessera {

class WWWRequest : public engine::Component, public SceneSingleton<WWWRequest> {
 public:
  static constexpr std::string_view kName = "WWWRequest";
  using Callback = std::function<void(const std::shared_ptr<engine::WebRequest>& request)>;
  using HeaderTable = std::map<std::string, std::string>;

  // The started GET request.
  std::shared_ptr<engine::WebRequest> Get(std::string url, Callback luaCallback = {});
  // The started POST of `data` with the given headers (Content-Type
  // defaults to application/octet-stream).
  std::shared_ptr<engine::WebRequest> Post(std::string url, const HeaderTable& headers, std::vector<uint8_t> data,
                                           Callback luaCallback = {});

  void Awake() override;

 private:
  std::shared_ptr<engine::WebRequest> Start(std::shared_ptr<engine::WebRequest> request, Callback callback);
  static engine::Routine Wait(std::shared_ptr<engine::WebRequest> request, Callback callback);
};

}  // namespace tessera
