/*
 * Tells from the ending of a file name which engine class the asset loads as. GetAssetType tries
 * the template, texture, audio and text tests in turn, and the first match decides; the tests
 * share one suffix comparison. Shader and animation names have tests of their own but get the
 * general kind from GetAssetType.
 */
#include "assets/asset_type.h"

#include <initializer_list>

#include "engine/audio/audio_clip.h"
#include "engine/bundle/scene_template.h"
#include "engine/bundle/text_asset.h"
#include "engine/render/texture.h"

namespace tessera {
namespace {

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending) {
  // Without this test the subtraction below would wrap round for a name shorter than the ending.
  if (name.size() < ending.size()) return false;
  std::string_view tail = name.substr(name.size() - ending.size());
  for (size_t i = 0; i < ending.size(); ++i) {
    // tolower is undefined for negative values other than EOF, and a plain char can be negative
    // for non-ASCII bytes.
    if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(ending[i]))) return false;
  }
  return true;
}

bool EndsWithAny(std::string_view name, std::initializer_list<std::string_view> endings) {
  for (auto e : endings) {
    if (EndsWithIgnoringCase(name, e)) return true;
  }
  return false;
}

}  // namespace

bool AssetType::IsTemplateFile(std::string_view n) { return EndsWithIgnoringCase(n, engine::SCENE_TEMPLATE_EXTENSION); }
bool AssetType::IsTextureFile(std::string_view n) { return EndsWithAny(n, {".png", ".jpg", ".tga"}); }
bool AssetType::IsAudioFile(std::string_view n) { return EndsWithAny(n, {".ogg", ".mp3", ".wav"}); }
bool AssetType::IsTextFile(std::string_view n) { return EndsWithAny(n, {".bytes", ".json", ".txt"}); }
bool AssetType::IsShaderFile(std::string_view n) { return EndsWithIgnoringCase(n, ".shader"); }
bool AssetType::IsAnimFile(std::string_view n) { return EndsWithIgnoringCase(n, ".anim"); }

engine::ObjectType AssetType::GetAssetType(std::string_view n) {
  if (IsTemplateFile(n)) return engine::ObjectType::Of<engine::SceneTemplate>();
  if (IsTextureFile(n)) return engine::ObjectType::Of<engine::Texture2D>();
  if (IsAudioFile(n)) return engine::ObjectType::Of<engine::AudioClip>();
  if (IsTextFile(n)) return engine::ObjectType::Of<engine::TextAsset>();
  return engine::ObjectType::Any();
}

}  // namespace tessera
