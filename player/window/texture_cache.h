#pragma once
// TextureCache: the SDL copies of engine textures. A texture is uploaded on
// first use and again when its revision (Texture::Apply) or size changes;
// copies of textures that died, or that were not drawn for a while, are
// dropped at the end of a frame. Uploading reads the engine texture's pixels
// only then, so a texture whose pixels were released stays released while
// its copy lives. Main thread only; owned by the frame drawer.

#include <cstdint>
#include <memory>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;

namespace tessera::engine {
class Texture;
}

namespace tessera::player {

class TextureCache {
 public:
  explicit TextureCache(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The SDL copy of `texture`; null for no texture, an empty one, or one
  // SDL cannot hold (too large).
  SDL_Texture* Get(const std::shared_ptr<engine::Texture>& texture);
  // Drops the copies of dead textures and of those unused for `idleFrames` frames.
  void EndFrame(uint64_t idleFrames = 600);
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::weak_ptr<engine::Texture> source;
    SDL_Texture* copy = nullptr;
    uint64_t revision = 0;
    int width = 0, height = 0;
    uint64_t lastUsed = 0;
    bool failed = false;  // this revision could not be uploaded
  };
  static void Destroy(Entry& entry);
  bool Upload(Entry& entry, const engine::Texture& texture);

  SDL_Renderer* renderer_;
  std::unordered_map<const engine::Texture*, Entry> entries_;
  uint64_t frame_ = 0;
};

}  // namespace tessera::player
