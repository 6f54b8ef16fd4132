/*
 * Get and Post build a request and pass it to Start, which sends it and leaves a routine waiting
 * for its end. The caller gets the same request object that the callback later receives.
 */
#include "io/http/www_request.h"

#include "engine/scene/scene_object.h"

namespace tessera {

void WWWRequest::Awake() {
  // Only a root object is marked; one with a parent is left alone.
  if (sceneObject()->parent() == nullptr) sceneObject()->DontDestroyOnLoad();
}

std::shared_ptr<engine::WebRequest> WWWRequest::Get(std::string url, Callback luaCallback) {
  return Start(engine::WebRequest::Get(std::move(url)), std::move(luaCallback));
}

std::shared_ptr<engine::WebRequest> WWWRequest::Post(std::string url, const HeaderTable& headers,
                                                     std::vector<uint8_t> data, Callback luaCallback) {
  auto request = engine::WebRequest::Post(std::move(url), std::move(data));
  // Headers go on before Start, because Start sends the request.
  for (const auto& [name, value] : headers) request->SetRequestHeader(name, value);
  return Start(std::move(request), std::move(luaCallback));
}

std::shared_ptr<engine::WebRequest> WWWRequest::Start(std::shared_ptr<engine::WebRequest> request, Callback callback) {
  request->options().httpStatusIsError = true;
  request->Send();
  // Wait takes its arguments by value, so the suspended routine holds its own share of the request
  // even if the caller drops the returned one.
  StartRoutine(Wait(request, std::move(callback)));
  return request;
}

engine::Routine WWWRequest::Wait(std::shared_ptr<engine::WebRequest> request, Callback callback) {
  co_await request;
  // Calling an empty std::function would throw.
  if (callback) {
    // Released right after its one call, even if it throws.
    Callback once = std::exchange(callback, {});
    once(request);
  }
}

}  // namespace tessera
