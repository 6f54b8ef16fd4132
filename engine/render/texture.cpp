/*
 * Keeps a texture's RGBA8 bytes and reads, writes, samples, replaces and releases them. Pixel
 * accessors go through EnsureResident, which rebuilds released pixels from the reload source, so
 * pixels_ may only be indexed after that call. Resize and Assign set size, pixels and the resident
 * flag together and raise revision_, while the pixel writers leave revision_ alone until Apply is
 * called. Texture2D adds decoding, which ends in Assign, and encoding, which reads through
 * pixels().
 */
#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>

namespace tessera::engine {
namespace {

uint8_t ToByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
float ToUnit(uint8_t b) { return float(b) / 255.0f; }

// Needs size > 0. C++ remainders keep the sign of c, so negative ones are shifted up by one
// period: with size 4, Repeat takes -1 to 3. Mirror folds a period of 8, so 4 gives 3, 5 gives 2,
// and -1 becomes 7 and then 0.
int WrapCoordinate(int c, int size, TextureWrapMode mode) {
  switch (mode) {
    case TextureWrapMode::Clamp:
      return std::clamp(c, 0, size - 1);
    case TextureWrapMode::Repeat: {
      int m = c % size;
      return m < 0 ? m + size : m;
    }
    case TextureWrapMode::Mirror: {
      int period = 2 * size;
      int m = c % period;
      if (m < 0) m += period;
      return m < size ? m : period - 1 - m;
    }
  }
  return 0;
}

Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

Texture::Texture(int width, int height, TextureFormat format, bool mipmaps) : format_(format), mipmaps_(mipmaps) {
  Resize(width, height);
}

void Texture::EnsureResident() const {
  if (resident_) return;
  // Set before the reload runs, so a failed reload is not tried again on every access.
  resident_ = true;
  if (!reload_ || IsDestroyed()) return;
  if (auto image = reload_(); image && image->width == width_ && image->height == height_ &&
                              image->pixels.size() == size_t(width_) * size_t(height_) * 4) {
    pixels_ = std::move(image->pixels);
  } else {
    // The source changed or vanished: keep the size, show transparent black.
    pixels_.assign(size_t(width_) * size_t(height_) * 4, 0);
  }
}

std::span<const uint8_t> Texture::pixels() const {
  EnsureResident();
  return pixels_;
}

std::span<uint8_t> Texture::mutablePixels() {
  EnsureResident();
  return pixels_;
}

size_t Texture::Index(int x, int y) const {
  return (size_t(WrapCoordinate(y, height_, wrapMode_)) * size_t(width_) + size_t(WrapCoordinate(x, width_, wrapMode_))) * 4;
}

Color Texture::GetPixel(int x, int y) const {
  if (width_ <= 0 || height_ <= 0) return Color::clear();
  EnsureResident();
  const uint8_t* p = pixels_.data() + Index(x, y);
  return {ToUnit(p[0]), ToUnit(p[1]), ToUnit(p[2]), ToUnit(p[3])};
}

void Texture::SetPixel(int x, int y, Color c) {
  // Writes outside the texture are dropped, whereas GetPixel maps such coordinates through
  // wrapMode_.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  EnsureResident();
  uint8_t* p = pixels_.data() + Index(x, y);
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

Color Texture::GetPixelBilinear(float u, float v) const {
  if (width_ <= 0 || height_ <= 0) return Color::clear();
  // Texel centres sit at (i + 0.5) / size.
  float fx = u * float(width_) - 0.5f;
  float fy = v * float(height_) - 0.5f;
  // Rounding down, not toward zero, keeps tx from going negative: with width 4, u = 0 gives fx =
  // -0.5, x0 = -1 and tx = 0.5, an even blend of column 0 and the column wrapMode_ picks for -1.
  int x0 = int(std::floor(fx));
  int y0 = int(std::floor(fy));
  float tx = fx - float(x0);
  float ty = fy - float(y0);
  Color bottom = Mix(GetPixel(x0, y0), GetPixel(x0 + 1, y0), tx);
  Color top = Mix(GetPixel(x0, y0 + 1), GetPixel(x0 + 1, y0 + 1), tx);
  return Mix(bottom, top, ty);
}

std::vector<Color> Texture::GetPixels() const {
  EnsureResident();
  std::vector<Color> out(size_t(width_) * size_t(height_));
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* p = pixels_.data() + i * 4;
    out[i] = {ToUnit(p[0]), ToUnit(p[1]), ToUnit(p[2]), ToUnit(p[3])};
  }
  return out;
}

void Texture::SetPixels(std::span<const Color> colors) {
  if (colors.size() != size_t(width_) * size_t(height_)) return;
  EnsureResident();
  for (size_t i = 0; i < colors.size(); ++i) {
    uint8_t* p = pixels_.data() + i * 4;
    p[0] = ToByte(colors[i].r);
    p[1] = ToByte(colors[i].g);
    p[2] = ToByte(colors[i].b);
    p[3] = ToByte(colors[i].a);
  }
}

void Texture::SetPixels32(std::span<const uint8_t> rgba) {
  if (rgba.size() != size_t(width_) * size_t(height_) * 4) return;
  EnsureResident();
  std::copy(rgba.begin(), rgba.end(), pixels_.begin());
}

void Texture::Apply(bool /*updateMipmaps*/) { ++revision_; }

void Texture::Resize(int width, int height) {
  width_ = std::clamp(width, 0, MAX_IMAGE_SIDE);
  height_ = std::clamp(height, 0, MAX_IMAGE_SIDE);
  pixels_.assign(size_t(width_) * size_t(height_) * 4, 0);
  // Marks the new contents as current, so a released texture does not reload its old pixels over
  // them.
  resident_ = true;
  ++revision_;
}

void Texture::Assign(DecodedImage image) {
  // A buffer that does not match its stated size is ignored and revision_ stays unchanged.
  if (image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) return;
  width_ = image.width;
  height_ = image.height;
  pixels_ = std::move(image.pixels);
  resident_ = true;
  ++revision_;
}

bool Texture::ReleasePixels() {
  if (!reload_ || !resident_) return false;
  pixels_.clear();
  // clear() alone would keep the capacity allocated.
  pixels_.shrink_to_fit();
  resident_ = false;
  return true;
}

void Texture::OnDestroyAsset() {
  pixels_.clear();
  pixels_.shrink_to_fit();
  reload_ = nullptr;
  // Without a source and marked resident, later accesses do not reload; the zero size makes
  // GetPixel return clear.
  resident_ = true;
  width_ = height_ = 0;
}

bool Texture2D::LoadImage(std::span<const uint8_t> bytes) {
  ImageResult result = DecodeImage(bytes);
  if (!result.ok()) {
    lastError_ = std::move(result.error);
    return false;
  }
  lastError_.clear();
  Assign(std::move(result.image));
  return true;
}

std::vector<uint8_t> Texture2D::EncodeToPNG() const {
  auto p = pixels();
  return EncodePng(DecodedImage{width(), height(), {p.begin(), p.end()}});
}

std::vector<uint8_t> Texture2D::EncodeToJPG(int quality) const {
  auto p = pixels();
  return EncodeJpg(DecodedImage{width(), height(), {p.begin(), p.end()}}, quality);
}

}  // namespace tessera::engine
