#pragma once
// Baked lighting of the scene: the lightmap entries renderers index into
// (Renderer::lightmapIndex) and the lightmap mode. Main thread only; the
// settings reset with the engine.

#include <memory>
#include <vector>

namespace tessera::engine {

class Texture;

enum class LightmapsMode { NonDirectional, CombinedDirectional };

struct LightmapData {
  std::shared_ptr<Texture> lightmapColor;  // the colour lightmap
  std::shared_ptr<Texture> lightmapDir;    // the directional lightmap
};

struct LightmapSettings {
  std::vector<LightmapData> lightmaps;
  LightmapsMode lightmapsMode = LightmapsMode::NonDirectional;

  static LightmapSettings& Current();
};

}  // namespace tessera::engine
