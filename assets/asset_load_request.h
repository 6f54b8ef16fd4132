#pragma once
// AssetLoadRequest: every pending asynchronous load of one bundle, as the
// handlers of its callers in request order. Main thread.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_handler.h"

namespace tessera {

class AssetLoadRequest {
 public:
  explicit AssetLoadRequest(std::string bundleName) : bundleName(std::move(bundleName)) {}

  std::shared_ptr<AssetHandler> AddHandler(std::string path, std::string assetName, engine::ObjectType type,
                                           OnLoadFinish onFinish, OnLoadError onError) {
    auto h = std::make_shared<AssetHandler>(std::move(path), std::move(assetName), type, std::move(onFinish),
                                            std::move(onError));
    Handlers.push_back(h);
    return h;
  }
  bool RemoveHandler(const std::shared_ptr<AssetHandler>& handler) {
    auto it = std::find(Handlers.begin(), Handlers.end(), handler);
    if (it == Handlers.end()) return false;
    Handlers.erase(it);
    return true;
  }
  // Not empty, and some handler is not disposed.
  bool isValid() const {
    return std::any_of(Handlers.begin(), Handlers.end(), [](const auto& h) { return !h->disposed; });
  }

  std::string bundleName;
  std::vector<std::shared_ptr<AssetHandler>> Handlers;
};

}  // namespace tessera
