/*
 * Fills a Map3DLightmapData from its template, one named property per SetTemplateProperty call.
 * Textures and placements are read in template order, and render settings start from the defaults
 * of Map3DRenderData.
 */
#include "world/map3d_lightmap_data.h"

namespace tessera {
namespace {

using engine::TemplateValue;

// Nothing is filtered out, so entry i here is entry i of the template and near and far textures
// stay paired by index.
std::vector<std::shared_ptr<engine::Texture>> Textures(const TemplateValue& list) {
  std::vector<std::shared_ptr<engine::Texture>> textures;
  for (size_t i = 0; i < list.size(); ++i) textures.push_back(list[i].AsAsset<engine::Texture>());
  return textures;
}

// Only a value that is not a number takes the fallback: 3 becomes the enumerator numbered 3.
template <class Enum>
Enum EnumOf(const TemplateValue& v, Enum fallback) {
  return v.IsNumber() ? static_cast<Enum>(v.AsInt()) : fallback;
}

Map3DRenderData RenderDataOf(const TemplateValue& v) {
  Map3DRenderData d;
  d.lightmapMode = EnumOf(v["lightmapMode"], d.lightmapMode);
  d.ambientMode = EnumOf(v["ambientMode"], d.ambientMode);
  d.ambientLight = v["ambientLight"].AsColor(d.ambientLight);
  d.ambientIntensity = v["ambientIntensity"].AsFloat(d.ambientIntensity);
  d.ambientEquatorColor = v["ambientEquatorColor"].AsColor(d.ambientEquatorColor);
  d.ambientGroundColor = v["ambientGroundColor"].AsColor(d.ambientGroundColor);
  d.ambientSkyColor = v["ambientSkyColor"].AsColor(d.ambientSkyColor);
  d.defaultReflectionResolution = v["defaultReflectionResolution"].AsInt(d.defaultReflectionResolution);
  d.fog = v["fog"].AsBool(d.fog);
  d.fogColor = v["fogColor"].AsColor(d.fogColor);
  d.fogDensity = v["fogDensity"].AsFloat(d.fogDensity);
  d.fogEndDistance = v["fogEndDistance"].AsFloat(d.fogEndDistance);
  d.fogMode = EnumOf(v["fogMode"], d.fogMode);
  d.fogStartDistance = v["fogStartDistance"].AsFloat(d.fogStartDistance);
  d.haloStrength = v["haloStrength"].AsFloat(d.haloStrength);
  return d;
}

}  // namespace

bool Map3DLightmapData::SetTemplateProperty(std::string_view name, const TemplateValue& value) {
  if (name == "renderData") {
    // Replaces the whole struct, so settings from an earlier call do not survive.
    renderData = RenderDataOf(value);
  } else if (name == "nearTextureList") {
    nearTextureList = Textures(value);
  } else if (name == "farTextureList") {
    farTextureList = Textures(value);
  } else if (name == "modelLightList") {
    // Clearing first makes a repeated property replace the placements instead of appending to
    // them.
    modelLightList.clear();
    for (size_t i = 0; i < value.size(); ++i) {
      // The fallbacks are index -1 and an unchanged mapping, scale 1 and offset 0.
      modelLightList.push_back({value[i]["index"].AsInt(-1), value[i]["scaleOffset"].AsVector4({1, 1, 0, 0})});
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace tessera
