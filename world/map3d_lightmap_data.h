#pragma once
// Map3DLightmapData: the baked lighting of one light set of a 3D map, a
// component stored in the light set's template ("Map3d/{n}/lightmap_{n}_{k}"):
// the render settings, the directional ("near") and colour ("far")
// lightmap textures, and one placement per mesh renderer of the map's model
// in hierarchy order. Its fields are authored with the map and set from the
// template:
//
//   {"type": "Map3DLightmapData", "properties": {
//      "renderData": {"ambientMode": 3, "ambientLight": [r, g, b, a], "fog": true, ...},
//      "nearTextureList": [{"$ref": ...}], "farTextureList": [{"$ref": ...}],
//      "modelLightList": [{"index": 0, "scaleOffset": [sx, sy, ox, oy]}, ...]}}
//
// Enumerations are numbers in the engine's order (ambient: 0 skybox,
// 1 trilight, 2 flat, 3 custom; fog: 1 linear, 2 exponential, 3 squared;
// lightmaps: 0 non-directional, 1 combined directional).

#include <memory>
#include <vector>

#include "engine/bundle/template_setters.h"
#include "engine/math/vector.h"
#include "engine/render/lightmap_settings.h"
#include "engine/render/render_settings.h"
#include "engine/render/texture.h"
#include "engine/scene/component.h"

namespace tessera {

struct Map3DRenderData {
  engine::LightmapsMode lightmapMode = engine::LightmapsMode::NonDirectional;
  engine::AmbientMode ambientMode = engine::AmbientMode::Flat;
  engine::Color ambientLight = engine::Color::white();
  float ambientIntensity = 1;
  engine::Color ambientEquatorColor = engine::Color::white();
  engine::Color ambientGroundColor = engine::Color::white();
  engine::Color ambientSkyColor = engine::Color::white();
  int defaultReflectionResolution = 128;
  bool fog = false;
  engine::Color fogColor = engine::Color::white();
  float fogDensity = 0.01f;
  float fogEndDistance = 300;
  engine::FogMode fogMode = engine::FogMode::ExponentialSquared;
  float fogStartDistance = 0;
  float haloStrength = 0.5f;
};

struct Map3DModelLightData {
  int index = -1;
  engine::Vector4 scaleOffset{1, 1, 0, 0};
};

class Map3DLightmapData : public engine::Component, public engine::TemplateConfigurable {
 public:
  Map3DRenderData renderData;
  std::vector<std::shared_ptr<engine::Texture>> nearTextureList;
  std::vector<std::shared_ptr<engine::Texture>> farTextureList;
  std::vector<Map3DModelLightData> modelLightList;

  bool SetTemplateProperty(std::string_view name, const engine::TemplateValue& value) override;
};

}  // namespace tessera
