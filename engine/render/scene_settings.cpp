// The scene-wide lighting state: lightmaps and render settings.
#include "engine/render/lightmap_settings.h"
#include "engine/render/render_settings.h"
#include "engine/render/reset_state.h"

namespace tessera::engine {

LightmapSettings& LightmapSettings::Current() { return ResetState<LightmapSettings>("lightmaps"); }
RenderSettings& RenderSettings::Current() { return ResetState<RenderSettings>("settings"); }

}  // namespace tessera::engine
