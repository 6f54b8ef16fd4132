#pragma once
// Base of the engine's loadable assets (textures, materials, shaders, meshes,
// text, audio clips, atlases, fonts, scene templates). Assets are shared
// objects held by std::shared_ptr: whoever holds one keeps its memory, and
// Destroy() makes it read as gone everywhere at once (a bundle closed with
// "unload all" destroys what it loaded). Main thread only.

#include <string>

#include "engine/core/object.h"

namespace tessera::engine {

class Asset : public Object {
 public:
  Asset() = default;
  explicit Asset(std::string name) : Object(std::move(name)) {}

  // Marks the asset destroyed and frees what it can (pixels, samples, ...).
  // Idempotent.
  void Destroy() {
    if (IsDestroyed()) return;
    MarkDestroyed();
    OnDestroyAsset();
  }

 protected:
  virtual void OnDestroyAsset() {}
};

}  // namespace tessera::engine
