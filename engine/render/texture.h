#pragma once
// Textures: a size and RGBA8 pixels, with the sampling settings a drawer
// uses. Pixel rows run bottom to top (row 0 is the bottom row, as texture
// coordinates (0, 0) are the bottom-left corner). Main thread only.
//
// Memory release: ReleasePixels() drops the pixels of a texture that has a
// reload source (a texture loaded from an asset bundle) while the texture
// object stays valid; the next access to the pixels reloads them. Textures
// without a reload source keep their pixels.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/math/vector.h"
#include "engine/render/asset.h"
#include "engine/render/image_codec.h"

namespace tessera::engine {

enum class TextureWrapMode { Repeat, Clamp, Mirror };
enum class FilterMode { Point, Bilinear, Trilinear };
// The formats textures are created with; pixels are always kept as RGBA8.
enum class TextureFormat { RGBA32, ARGB32, RGB24, Alpha8 };

class Texture : public Asset {
 public:
  Texture() = default;
  Texture(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipmaps = false);

  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }
  bool mipmaps() const { return mipmaps_; }

  TextureWrapMode wrapMode() const { return wrapMode_; }
  void set_wrapMode(TextureWrapMode m) { wrapMode_ = m; }
  FilterMode filterMode() const { return filterMode_; }
  void set_filterMode(FilterMode m) { filterMode_ = m; }
  int anisoLevel() const { return anisoLevel_; }
  void set_anisoLevel(int level) { anisoLevel_ = level; }

  // RGBA8, width*height*4 bytes, bottom row first. Reloads released pixels.
  std::span<const uint8_t> pixels() const;
  std::span<uint8_t> mutablePixels();

  // Pixel access; coordinates outside the texture follow wrapMode.
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color c);
  // Bilinear sample at texture coordinates (0..1, bottom-left origin).
  Color GetPixelBilinear(float u, float v) const;
  std::vector<Color> GetPixels() const;
  void SetPixels(std::span<const Color> colors);  // size must be width*height
  void SetPixels32(std::span<const uint8_t> rgba);  // size must be width*height*4
  // Counts uploads; drawers re-upload when it changes.
  void Apply(bool updateMipmaps = false);
  uint64_t revision() const { return revision_; }

  // New size; the contents become transparent black.
  void Resize(int width, int height);
  // Replaces size and pixels at once (decoders, reloads).
  void Assign(DecodedImage image);

  // Release and reload of pixel memory (see the file comment).
  using ReloadSource = std::function<std::optional<DecodedImage>()>;
  void SetReloadSource(ReloadSource source) { reload_ = std::move(source); }
  bool hasReloadSource() const { return bool(reload_); }
  // Returns false (and keeps the pixels) without a reload source.
  bool ReleasePixels();
  bool pixelsResident() const { return resident_; }
  // Bytes of pixel memory now held.
  size_t memoryBytes() const { return pixels_.size(); }

 protected:
  void OnDestroyAsset() override;

 private:
  void EnsureResident() const;
  size_t Index(int x, int y) const;

  int width_ = 0;
  int height_ = 0;
  TextureFormat format_ = TextureFormat::RGBA32;
  bool mipmaps_ = false;
  TextureWrapMode wrapMode_ = TextureWrapMode::Repeat;
  FilterMode filterMode_ = FilterMode::Bilinear;
  int anisoLevel_ = 1;
  uint64_t revision_ = 0;
  mutable std::vector<uint8_t> pixels_;
  mutable bool resident_ = true;
  ReloadSource reload_;
};

// A 2D picture: what image files and bundle textures become.
class Texture2D : public Texture {
 public:
  using Texture::Texture;

  // Decodes PNG or JPEG bytes into this texture, taking the image's size.
  // On failure the texture keeps its contents and false is returned; the
  // reason is in lastError().
  bool LoadImage(std::span<const uint8_t> bytes);
  const std::string& lastError() const { return lastError_; }

  // PNG file bytes of the pixels (empty on failure).
  std::vector<uint8_t> EncodeToPNG() const;
  // JPEG file bytes, quality 1..100 (empty on failure).
  std::vector<uint8_t> EncodeToJPG(int quality = 75) const;

 private:
  std::string lastError_;
};

}  // namespace tessera::engine
