#pragma once
// AssetHandler: a caller's handle on one asynchronous asset load. The
// loader calls Excute with the loaded asset or OnError; after Dispose both
// are dropped and the loader skips the handle. Main thread.

#include <functional>
#include <memory>
#include <string>

#include "engine/bundle/object_type.h"
#include "engine/render/asset.h"

namespace tessera {

using OnLoadFinish = std::function<void(const std::shared_ptr<engine::Asset>& asset)>;
using OnLoadError = std::function<void()>;

class AssetHandler {
 public:
  AssetHandler(std::string assetPath, std::string assetName, engine::ObjectType type, OnLoadFinish onFinish,
               OnLoadError onError)
      : assetPath(std::move(assetPath)),
        assetName(std::move(assetName)),
        type(type),
        onFinish(std::move(onFinish)),
        onError(std::move(onError)) {}

  void Excute(const std::shared_ptr<engine::Asset>& asset) const {
    if (!disposed && onFinish) onFinish(asset);
  }
  void OnError() const {
    if (!disposed && onError) onError();
  }
  void Dispose() {
    onFinish = nullptr;
    onError = nullptr;
    disposed = true;
  }
  // "Target: <target>,Method: <method>", "Null" for what is unknown.
  std::string ToString() const {
    return "Target: " + (finishTarget.empty() ? std::string("Null") : finishTarget) +
           ",Method: " + (finishMethod.empty() || !onFinish ? std::string("Null") : finishMethod);
  }

  std::string assetPath;
  std::string assetName;
  engine::ObjectType type;
  OnLoadFinish onFinish;
  OnLoadError onError;
  bool disposed = false;
  // What the finish callback belongs to, for ToString (set by callers that know).
  std::string finishTarget;
  std::string finishMethod;
};

}  // namespace tessera
