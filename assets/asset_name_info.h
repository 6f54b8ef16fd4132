#pragma once
// Asset paths ("UI/Login/LoginBg.png"): a resource group, a slash and the
// asset's path inside the group. ParseAssetPath maps one to the bundle that
// holds the asset (group and file name without its last extension, both in
// lower case: "ui/loginbg") and to the asset's name inside the group
// ("Login/LoginBg.png"). Parsed paths are cached for the run (exact,
// case-sensitive keys) and the cache is cleared with the engine.
// Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessera {

enum class ResGroup : int32_t {
  None = 0,
  Common = 1,
  Map2d = 2,
  Map3d = 3,
  Audio = 4,
  Config = 5,
  Script = 6,
  Scene = 7,
  Live2d = 8,
  UI = 10,
  Atlas = 11,
  Font = 12,
  Texture = 14,
  Material = 15,
  Model = 20,
  Effect = 30,
  TileMap = 40,
  Spine = 50,
};

// The group named by `text`, ignoring letter case; nullopt for no group.
std::optional<ResGroup> ParseResGroup(std::string_view text);

struct AssetNameInfo {
  ResGroup resGroup = ResGroup::None;
  // Null names: an empty record (no "/" or a leading one).
  std::optional<std::string> bundleName;
  std::optional<std::string> assetName;

  // Throws std::invalid_argument when the first component names no group.
  static const AssetNameInfo& ParseAssetPath(std::string_view assetPath);
  static size_t cacheSize();
};

}  // namespace tessera
