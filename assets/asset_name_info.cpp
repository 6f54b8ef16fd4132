/*
 * Splits an asset path into its resource group, the bundle that holds the asset and the asset's
 * name, and caches the result per engine. ParseAssetPath looks in the cache first, then cuts the
 * path at its first slash and has ParseResGroup match the part before it against GROUPS. A
 * successful parse returns a reference into the cache, so it must not be kept past the engine that
 * owns it.
 */
#include "assets/asset_name_info.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "engine/core/per_engine.h"

namespace tessera {
namespace {

struct Group {
  std::string_view name;
  ResGroup value;
};
constexpr Group GROUPS[] = {
    {"None", ResGroup::None},       {"Common", ResGroup::Common},     {"Map2d", ResGroup::Map2d},
    {"Map3d", ResGroup::Map3d},     {"Audio", ResGroup::Audio},       {"Config", ResGroup::Config},
    {"Script", ResGroup::Script},   {"Scene", ResGroup::Scene},       {"Live2d", ResGroup::Live2d},
    {"UI", ResGroup::UI},           {"Atlas", ResGroup::Atlas},       {"Font", ResGroup::Font},
    {"Texture", ResGroup::Texture}, {"Material", ResGroup::Material}, {"Model", ResGroup::Model},
    {"Effect", ResGroup::Effect},   {"TileMap", ResGroup::TileMap},   {"Spine", ResGroup::Spine},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// is_transparent, here and in std::equal_to, lets find take a string_view without building a
// std::string for each lookup.
struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct Cache {
  std::unordered_map<std::string, AssetNameInfo, StringHash, std::equal_to<>> entries;
};
Cache& TheCache() { return engine::PerEngine<Cache>(); }

}  // namespace

std::optional<ResGroup> ParseResGroup(std::string_view text) {
  for (const auto& g : GROUPS) {
    if (text.size() == g.name.size() && Lower(text) == Lower(g.name)) return g.value;
  }
  return std::nullopt;
}

const AssetNameInfo& AssetNameInfo::ParseAssetPath(std::string_view assetPath) {
  auto& cache = TheCache().entries;
  if (auto it = cache.find(assetPath); it != cache.end()) return it->second;
  const size_t slash = assetPath.find('/');
  if (slash == std::string_view::npos || slash == 0) {
    static const AssetNameInfo empty;
    return empty;
  }
  std::string_view group = assetPath.substr(0, slash);
  std::string_view rest = assetPath.substr(slash + 1);
  // For "UI/Login/LoginBg.png" rest is "Login/LoginBg.png" and file is "LoginBg.png"; without a
  // second slash file is all of rest.
  std::string_view file = rest.substr(rest.rfind('/') == std::string_view::npos ? 0 : rest.rfind('/') + 1);
  // Without a dot rfind gives npos and substr keeps the whole name; "a.b.png" gives "a.b".
  std::string_view stem = file.substr(0, file.rfind('.'));
  auto resGroup = ParseResGroup(group);
  if (!resGroup) throw std::invalid_argument("unknown resource group \"" + std::string(group) + "\" in asset path " + std::string(assetPath));
  AssetNameInfo info;
  info.resGroup = *resGroup;
  info.bundleName = Lower(group) + "/" + Lower(stem);
  info.assetName = std::string(rest);
  // Rehashing an unordered_map leaves references to its elements valid, so earlier results survive
  // later parses.
  return cache.emplace(std::string(assetPath), std::move(info)).first->second;
}

size_t AssetNameInfo::cacheSize() { return TheCache().entries.size(); }

}  // namespace tessera
