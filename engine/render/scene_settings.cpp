// The scene-wide lighting state: lightmaps and render settings.
#include "engine/render/lightmap_settings.h"
#include "engine/render/render_settings.h"
#include "engine/core/per_engine.h"

namespace tessera::engine {

LightmapSettings& LightmapSettings::Current() { return PerEngine<LightmapSettings>(); }
RenderSettings& RenderSettings::Current() { return PerEngine<RenderSettings>(); }

}  // namespace tessera::engine
