#pragma once
// The engine's keeping of loaded assets, and its resources built into the
// package.
//
// Every asset loaded from a bundle is also kept here, so it outlives the
// closing of its bundle (without "unload all") until UnloadUnusedAssets
// finds that nothing else holds it. UnloadAsset frees the memory of one
// asset that can be reloaded (a bundle texture's pixels) without
// destroying it.
//
// Load reads a resource built into the package: the file
// "<package folder>/Resources/<path>" with the first ending that exists of
// .png .jpg .jpeg .txt .json .bytes .prefab (or the path as given when it
// has an ending). Pictures become Texture2D, templates SceneTemplate (with
// no asset references), everything else TextAsset.
// Main thread; the kept assets are released with the engine.

#include <memory>
#include <string_view>

#include "engine/bundle/object_type.h"
#include "engine/render/asset.h"

namespace tessera::engine {

class Resources {
 public:
  static void Keep(const std::shared_ptr<Asset>& asset);
  // Drops every kept asset that only this keeping holds, or that is destroyed.
  // Returns how many were dropped.
  static size_t UnloadUnusedAssets();
  static void UnloadAsset(Asset* asset);
  static size_t keptCount();

  static std::shared_ptr<Asset> Load(std::string_view path, ObjectType type = ObjectType::Any());
};

}  // namespace tessera::engine
