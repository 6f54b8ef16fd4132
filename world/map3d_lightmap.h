#pragma once
// Map3DLightmap: installs a 3D map's light set in the scene, and resets the
// scene's lighting. SceneSetting: the world direction shadow shaders read
// ("_WorldShadowDir"). Main thread only.

#include "engine/math/vector.h"
#include "engine/scene/transform.h"
#include "world/map3d_lightmap_data.h"

namespace tessera {

class Map3DLightmap {
 public:
  // Textures, then the model's mesh placement, then the render settings.
  static void LoadLightmap(const Map3DLightmapData& data, engine::Transform* model);
  // One lightmap entry per texture pair: max(near, far) entries.
  static void LoadLightmapTexture(const Map3DLightmapData& data);
  // Placement i to the model's mesh renderer i (hierarchy order, inactive
  // included), only when their numbers match.
  static void LoadLightmapModel(const Map3DLightmapData& data, engine::Transform* model);
  static void LoadRender(const Map3DLightmapData& data);
  // No lightmaps, non-directional, flat white ambient of intensity 1, no fog.
  static void ResetRender();
};

class SceneSetting {
 public:
  static engine::Vector3 shadowDir();
  // Publishes the normalised direction when it differs from the stored one.
  static void SetShadowDir(engine::Vector3 dir);
};

}  // namespace tessera
