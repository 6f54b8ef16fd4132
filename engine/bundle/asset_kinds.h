#pragma once
// Asset kinds: the tag a bundle entry carries ("texture", "material", ...)
// and the loader that turns the entry's bytes into an engine asset. The
// engine registers the kinds it knows (text, texture, material, shader,
// template, audio, atlas, font); other parts of the engine add or replace
// kinds with Register, for instance the UI toolkit for "atlas" and "font".
// Registrations last until the engine is destroyed; the built-in kinds are
// then restored, so register yours when you set an engine up.
//
// A loader marked anyThread must not touch anything but its input (no
// registries, no other assets): it may run on a worker thread during an
// asynchronous load. Other loaders run on the main thread and may resolve
// references to assets of open bundles (AssetBundle::ResolveReference).
// Register/Find are thread-safe.

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/bundle_file.h"
#include "engine/bundle/bundle_result.h"
#include "engine/bundle/object_type.h"
#include "engine/render/asset.h"

namespace tessera::engine {

class AssetBundle;

struct AssetLoadInput {
  const BundleEntry& entry;
  std::span<const uint8_t> payload;  // the decoded bytes
  // The bundle the entry comes from: for reload sources (keep it weak).
  std::shared_ptr<const BundleFile> file;
  // The open bundle; null for loaders running on a worker thread.
  AssetBundle* bundle = nullptr;
};

using AssetLoadResult = BundleResult<std::shared_ptr<Asset>>;
using AssetLoader = std::function<AssetLoadResult(const AssetLoadInput&)>;

struct AssetKind {
  std::string tag;
  AssetLoader load;
  bool anyThread = false;
};

namespace asset_kind {
inline constexpr std::string_view TEXT = "text";          // TextAsset: text and bytes
inline constexpr std::string_view TEXTURE = "texture";    // Texture2D
inline constexpr std::string_view MATERIAL = "material";  // Material
inline constexpr std::string_view SHADER = "shader";      // Shader
inline constexpr std::string_view TEMPLATE = "template";  // SceneTemplate
inline constexpr std::string_view AUDIO = "audio";        // AudioClip
inline constexpr std::string_view ATLAS = "atlas";        // UIAtlas
inline constexpr std::string_view FONT = "font";          // UIFont
}  // namespace asset_kind

class AssetKinds {
 public:
  // Adds `kind`, replacing a kind of the same tag.
  static void Register(AssetKind kind);
  static std::optional<AssetKind> Find(std::string_view tag);
  static std::vector<std::string> Tags();
};

// The built-in loaders (asset_loaders.cpp); registered by AssetKinds itself.
void RegisterBuiltInAssetKinds();

}  // namespace tessera::engine
