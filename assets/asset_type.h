#pragma once
// The kind of engine object an asset name implies by its file ending,
// letter case ignored: scene templates (SCENE_TEMPLATE_EXTENSION), textures
// (".png", ".jpg", ".tga"), audio clips (".ogg", ".mp3", ".wav"), text
// assets (".bytes", ".json", ".txt"); anything else is the general object
// kind. The kinds are the exact classes those files load as (Texture2D,
// not its base Texture), so a kind from an ending matches the loaded asset
// exactly.

#include <string_view>

#include "engine/bundle/object_type.h"

namespace tessera {

class AssetType {
 public:
  static engine::ObjectType GetAssetType(std::string_view assetName);

  static bool IsTemplateFile(std::string_view name);
  static bool IsTextureFile(std::string_view name);
  static bool IsAudioFile(std::string_view name);
  static bool IsTextFile(std::string_view name);
  static bool IsShaderFile(std::string_view name);  // ".shader"
  static bool IsAnimFile(std::string_view name);    // ".anim"
};

}  // namespace tessera
