/*
 * Installs baked lighting by copying a light set into the engine's current lightmap and render
 * settings and onto the model's mesh renderers. LoadLightmap runs the three loaders in turn; each
 * takes what it needs from the data alone, so a model whose renderers do not match still gets its
 * textures and render settings. The shadow direction is separate state, held once per engine and
 * passed to shaders through a global vector.
 */
#include "world/map3d_lightmap.h"

#include <algorithm>
#include <functional>

#include "engine/render/renderer.h"
#include "engine/core/per_engine.h"
#include "engine/render/shader.h"
#include "engine/scene/scene_object.h"

namespace tessera {
namespace {

// Mesh renderers below `object`, depth first, inactive objects included.
void CollectMeshRenderers(const engine::SceneObject& object, std::vector<engine::MeshRenderer*>& out) {
  // An object's own renderers come before those of its children, and this order is what ties a
  // renderer to its placement. A root with A, a child with B and grandchild C, then a child with D
  // gives A, B, C, D.
  for (engine::MeshRenderer* r : object.GetComponents<engine::MeshRenderer>()) out.push_back(r);
  for (const auto& child : object.children()) CollectMeshRenderers(*child, out);
}

struct Shadow {
  // The default has length 2, so it never equals a normalised direction, and the first
  // SetShadowDir publishes to the shaders even when it points the same way.
  engine::Vector3 dir = engine::Vector3{-0.01266672f, -0.6694283f, -0.7427687f} * 2.0f;
};
Shadow& ShadowState() { return engine::PerEngine<Shadow>(); }

}  // namespace

void Map3DLightmap::LoadLightmap(const Map3DLightmapData& data, engine::Transform* model) {
  LoadLightmapTexture(data);
  LoadLightmapModel(data, model);
  LoadRender(data);
}

void Map3DLightmap::LoadLightmapTexture(const Map3DLightmapData& data) {
  // The longer list sets the count: 2 near and 3 far textures give 3 entries, the last with a
  // colour texture only.
  const std::size_t count = std::max(data.nearTextureList.size(), data.farTextureList.size());
  std::vector<engine::LightmapData> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i < data.nearTextureList.size()) entries[i].lightmapDir = data.nearTextureList[i];
    if (i < data.farTextureList.size()) entries[i].lightmapColor = data.farTextureList[i];
  }
  engine::LightmapSettings::Current().lightmaps = std::move(entries);
}

void Map3DLightmap::LoadLightmapModel(const Map3DLightmapData& data, engine::Transform* model) {
  if (!model || !model->sceneObject()) return;
  std::vector<engine::MeshRenderer*> renderers;
  CollectMeshRenderers(*model->sceneObject(), renderers);
  // Placements are matched by position alone, so one extra or absent renderer would shift those
  // after it onto wrong lightmap areas. On a mismatch the whole model keeps its present values.
  if (renderers.size() != data.modelLightList.size()) return;
  for (std::size_t i = 0; i < renderers.size(); ++i) {
    renderers[i]->set_lightmapIndex(data.modelLightList[i].index);
    renderers[i]->set_lightmapScaleOffset(data.modelLightList[i].scaleOffset);
  }
}

void Map3DLightmap::LoadRender(const Map3DLightmapData& data) {
  const Map3DRenderData& d = data.renderData;
  engine::RenderSettings& s = engine::RenderSettings::Current();
  s.ambientEquatorColor = d.ambientEquatorColor;
  s.ambientGroundColor = d.ambientGroundColor;
  s.ambientSkyColor = d.ambientSkyColor;
  s.ambientIntensity = d.ambientIntensity;
  s.ambientLight = d.ambientLight;
  s.ambientMode = d.ambientMode;
  s.defaultReflectionResolution = d.defaultReflectionResolution;
  s.fog = d.fog;
  s.fogColor = d.fogColor;
  s.fogDensity = d.fogDensity;
  s.fogEndDistance = d.fogEndDistance;
  s.fogMode = d.fogMode;
  s.fogStartDistance = d.fogStartDistance;
  s.haloStrength = d.haloStrength;
}

void Map3DLightmap::ResetRender() {
  engine::LightmapSettings& lightmaps = engine::LightmapSettings::Current();
  lightmaps.lightmaps.clear();
  lightmaps.lightmapsMode = engine::LightmapsMode::NonDirectional;
  engine::RenderSettings& s = engine::RenderSettings::Current();
  s.ambientMode = engine::AmbientMode::Flat;
  s.ambientLight = engine::Color::white();
  s.ambientIntensity = 1;
  // Only the switch is turned off; the fog colour, density and distances of the last light set
  // stay stored.
  s.fog = false;
}

engine::Vector3 SceneSetting::shadowDir() { return ShadowState().dir; }

void SceneSetting::SetShadowDir(engine::Vector3 dir) {
  const engine::Vector3 n = dir.Normalized();
  Shadow& state = ShadowState();
  // The stored value is already normalised after the first call, so directions that differ only in
  // length publish nothing new.
  if (n == state.dir) return;
  state.dir = n;
  engine::Shader::SetGlobalVector("_WorldShadowDir", {n.x, n.y, n.z, 0});
}

}  // namespace tessera
