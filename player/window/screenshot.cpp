/*
 * Reads the renderer's output back as an opaque picture and saves a picture to disk as PNG. The
 * result of ReadPixels can go straight to WritePng. Both signal failure through their return value
 * and set `error` only then.
 */
#include "player/window/screenshot.h"

#include <SDL.h>

#include <cstring>
#include <fstream>

namespace tessera::player {

std::optional<engine::DecodedImage> ReadPixels(SDL_Renderer* renderer, std::string& error) {
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) {
    error = std::string("no drawing surface: ") + SDL_GetError();
    return std::nullopt;
  }
  const size_t row = size_t(w) * 4;
  std::vector<uint8_t> topFirst(row * size_t(h));
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, topFirst.data(), int(row)) != 0) {
    error = std::string("cannot read the frame: ") + SDL_GetError();
    return std::nullopt;
  }
  engine::DecodedImage image{w, h, std::vector<uint8_t>(topFirst.size())};
  // SDL delivers the top row first, so the rows are copied in reverse: with h = 3, row 0 comes
  // from source row 2.
  for (int y = 0; y < h; ++y) {
    std::memcpy(image.pixels.data() + size_t(y) * row, topFirst.data() + size_t(h - 1 - y) * row, row);
  }
  // The window has no transparency; whatever alpha the target kept means nothing.
  for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  return image;
}

bool WritePng(const std::string& path, const engine::DecodedImage& image, std::string& error) {
  auto bytes = engine::EncodePng(image);
  if (bytes.empty()) {
    error = "cannot encode the picture";
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closing flushes what is still buffered, so the single test below catches a failed open, write
  // or flush.
  out.close();
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace tessera::player
