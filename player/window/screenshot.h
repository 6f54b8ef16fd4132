#pragma once
// Screenshots of the window: the renderer's current target read back as
// RGBA8 (bottom row first, like engine textures) and written as PNG.
// Main thread only.

#include <optional>
#include <string>

#include "engine/render/image_codec.h"

struct SDL_Renderer;

namespace tessera::player {

// The pixels drawn so far this frame; nullopt (reason in `error`) when SDL cannot read them.
std::optional<engine::DecodedImage> ReadPixels(SDL_Renderer* renderer, std::string& error);
// Writes `image` as a PNG file; false with the reason in `error`.
bool WritePng(const std::string& path, const engine::DecodedImage& image, std::string& error);

}  // namespace tessera::player
