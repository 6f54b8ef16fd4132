/*
 * Get() hands out an SDL copy of an engine texture, calling Upload() when there is no copy or the
 * revision or size no longer matches. Entries are keyed by address and hold their source weakly,
 * so the cache keeps no texture alive. Get() stamps each entry with the frame counter that
 * EndFrame() advances, and EndFrame() uses the stamp to find idle copies.
 */
#include "player/window/texture_cache.h"

#include <SDL.h>

#include <cstring>
#include <vector>

#include "engine/render/texture.h"

namespace tessera::player {

TextureCache::~TextureCache() {
  for (auto& [key, entry] : entries_) Destroy(entry);
}

void TextureCache::Destroy(Entry& entry) {
  if (entry.copy) SDL_DestroyTexture(entry.copy);
  entry.copy = nullptr;
}

SDL_Texture* TextureCache::Get(const std::shared_ptr<engine::Texture>& texture) {
  if (!texture || texture->width() <= 0 || texture->height() <= 0) return nullptr;
  Entry& entry = entries_[texture.get()];
  // The same address may now hold another texture than the one copied.
  if (entry.source.lock() != texture) {
    Destroy(entry);
    // A new entry takes this path too, as its empty source locks to null.
    entry = Entry{texture};
  }
  entry.lastUsed = frame_;
  const bool stale = !entry.copy || entry.revision != texture->revision() || entry.width != texture->width() ||
                     entry.height != texture->height();
  if (stale) {
    // A failed revision isn't tried again on every draw; a new revision gets another attempt.
    if (entry.failed && entry.revision == texture->revision()) return nullptr;
    entry.failed = !Upload(entry, *texture);
    entry.revision = texture->revision();
    if (entry.failed) {
      Destroy(entry);
      return nullptr;
    }
  }
  // Set on every call, because a filter change alone needn't make the copy stale.
  SDL_SetTextureScaleMode(entry.copy, texture->filterMode() == engine::FilterMode::Point ? SDL_ScaleModeNearest
                                                                                           : SDL_ScaleModeLinear);
  return entry.copy;
}

bool TextureCache::Upload(Entry& entry, const engine::Texture& texture) {
  const int w = texture.width(), h = texture.height();
  if (!entry.copy || entry.width != w || entry.height != h) {
    Destroy(entry);
    entry.copy = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!entry.copy) return false;
    SDL_SetTextureBlendMode(entry.copy, SDL_BLENDMODE_BLEND);
    entry.width = w;
    entry.height = h;
  }
  auto pixels = texture.pixels();
  const size_t row = size_t(w) * 4;
  // Too few pixels counts as a failure, which keeps the copying below within the source; Get()
  // then destroys the copy.
  if (pixels.size() < row * size_t(h)) return false;
  // Engine rows run bottom to top, SDL's top to bottom.
  std::vector<uint8_t> flipped(row * size_t(h));
  for (int y = 0; y < h; ++y) {
    std::memcpy(flipped.data() + size_t(h - 1 - y) * row, pixels.data() + size_t(y) * row, row);
  }
  return SDL_UpdateTexture(entry.copy, nullptr, flipped.data(), int(row)) == 0;
}

void TextureCache::EndFrame(uint64_t idleFrames) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // The stamp is never ahead of frame_, so the unsigned subtraction can't wrap. With 600 idle
    // frames, a copy last used in frame 5 goes at the end of frame 606.
    if (it->second.source.expired() || frame_ - it->second.lastUsed > idleFrames) {
      Destroy(it->second);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  ++frame_;
}

}  // namespace tessera::player
