/*
 * Loads assets from the package's Resources folder and holds references to loaded assets. Load
 * turns a path into candidate file names, reads them in order through ReadPackageFile, lets
 * FromFile build an asset by ending, and passes the first one of the wanted type to Keep. The kept
 * list lives in per-engine state, and UnloadUnusedAssets prunes it by reference count.
 */
#include "engine/bundle/resources.h"

#include <algorithm>
#include <vector>

#include "engine/bundle/package_file.h"
#include "engine/bundle/scene_template.h"
#include "engine/bundle/text_asset.h"
#include "engine/core/per_engine.h"
#include "engine/render/texture.h"

namespace tessera::engine {
namespace {

struct Kept {
  std::vector<std::shared_ptr<Asset>> assets;
};
Kept& State() { return PerEngine<Kept>(); }

// The last dot splits name from ending: "Resources/ui/a.b.PNG" gives the name "a.b" and the ending
// ".png". Null means the bytes did not decode as their ending promises.
std::shared_ptr<Asset> FromFile(std::string_view path, std::vector<uint8_t> bytes) {
  std::string_view file = path.substr(path.rfind('/') + 1);
  std::string name(file.substr(0, file.rfind('.')));
  std::string ext(file.rfind('.') == std::string_view::npos ? "" : file.substr(file.rfind('.')));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (ext == ".png" || ext == ".jpg" || ext == ".jpeg") {
    auto tex = std::make_shared<Texture2D>();
    tex->set_name(name);
    if (!tex->LoadImage(bytes)) return nullptr;
    return tex;
  }
  if (ext == SCENE_TEMPLATE_EXTENSION) {
    auto t = SceneTemplate::Parse(bytes, nullptr);
    if (!t) return nullptr;
    t.value()->set_name(name);
    return t.value();
  }
  return std::make_shared<TextAsset>(name, std::move(bytes));
}

}  // namespace

void Resources::Keep(const std::shared_ptr<Asset>& asset) {
  if (!asset) return;
  auto& kept = State().assets;
  // One entry per asset matters: a second reference here would keep the use count above 1 and the
  // asset would not count as unused.
  if (std::find(kept.begin(), kept.end(), asset) == kept.end()) kept.push_back(asset);
}

size_t Resources::UnloadUnusedAssets() {
  auto& kept = State().assets;
  size_t before = kept.size();
  std::erase_if(kept, [](const std::shared_ptr<Asset>& a) { return a.use_count() == 1 || a->IsDestroyed(); });
  return before - kept.size();
}

void Resources::UnloadAsset(Asset* asset) {
  if (auto* tex = dynamic_cast<Texture*>(asset)) tex->ReleasePixels();
}

size_t Resources::keptCount() { return State().assets.size(); }

std::shared_ptr<Asset> Resources::Load(std::string_view path, ObjectType type) {
  static constexpr std::string_view ENDINGS[] = {".png", ".jpg", ".jpeg", ".txt", ".json", ".bytes", ".prefab"};
  std::string base = "Resources/" + std::string(path);
  std::vector<std::string> candidates;
  std::string_view file = path.substr(path.rfind('/') + 1);
  // A dot in the file name puts the exact path first; the endings are still tried after it.
  if (file.find('.') != std::string_view::npos) candidates.push_back(base);
  for (auto ending : ENDINGS) candidates.push_back(base + std::string(ending));
  for (const auto& candidate : candidates) {
    auto bytes = ReadPackageFile(candidate);
    if (!bytes) continue;
    auto asset = FromFile(candidate, std::move(*bytes));
    // A file that fails to decode or has the wrong type does not end the search: asking for a
    // TextAsset skips "a.png" and goes on to "a.txt".
    if (asset && type.Matches(*asset)) {
      Keep(asset);
      return asset;
    }
  }
  return nullptr;
}

}  // namespace tessera::engine
