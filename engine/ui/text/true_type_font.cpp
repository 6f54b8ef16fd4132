/*
 * Rasterises the characters of a font file into one glyph picture per font and gives the text
 * layout their metrics. Open checks the file, SizedFont opens it per size and style, and Render
 * packs glyphs into the picture. Prepare fills the picture before a layout and is the caller of
 * Rebuild, which drops the cached glyphs and runs the listeners; GetGlyph then reads the cache.
 * Fonts found by name, search folders and listeners live in per-engine state.
 */
#include "engine/ui/text/true_type_font.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "engine/render/texture.h"
#include "engine/ui/text/utf8.h"

namespace tessera::engine {
namespace {

struct Shared {
  std::vector<std::string> folders;
  // Strong references: a font found by name stays open at least as long as this state.
  std::map<std::string, std::shared_ptr<TrueTypeFont>, std::less<>> byName;
  std::vector<std::pair<uint64_t, std::function<void(TrueTypeFont&)>>> listeners;
  uint64_t nextId = 1;
};

Shared& State() { return PerEngine<Shared>(); }

int StyleFlags(FontStyle style) {
  switch (style) {
    case FontStyle::Bold: return TTF_STYLE_BOLD;
    case FontStyle::Italic: return TTF_STYLE_ITALIC;
    case FontStyle::BoldAndItalic: return TTF_STYLE_BOLD | TTF_STYLE_ITALIC;
    default: return TTF_STYLE_NORMAL;
  }
}

// SDL2_ttf keeps a count of initialisations; each font holds one.
bool InitTtf(std::string* error) {
  if (TTF_Init() == 0) return true;
  if (error) *error = std::string("SDL2_ttf could not start: ") + TTF_GetError();
  return false;
}

}  // namespace

std::shared_ptr<TrueTypeFont> TrueTypeFont::Open(const std::string& path, std::string* error) {
  return Open(path, Options{}, error);
}

std::shared_ptr<TrueTypeFont> TrueTypeFont::Open(const std::string& path, Options options, std::string* error) {
  if (!InitTtf(error)) return nullptr;
  // Opened only to learn whether the file can be read; SizedFont opens the sizes in use later. A
  // failure gives the initialisation back, while on success the new object keeps it until its
  // destructor.
  TTF_Font* probe = TTF_OpenFont(path.c_str(), 16);
  if (!probe) {
    if (error) *error = "cannot open font " + path + ": " + TTF_GetError();
    TTF_Quit();
    return nullptr;
  }
  TTF_CloseFont(probe);
  options.atlasSize = std::clamp(options.atlasSize, 64, 8192);
  // atlasSize is clamped first because it is the lower bound here: 4096 with the default maximum
  // of 2048 raises the maximum to 4096.
  options.maxAtlasSize = std::clamp(options.maxAtlasSize, options.atlasSize, 8192);
  return std::make_shared<TrueTypeFont>(PrivateTag{}, path, options);
}

TrueTypeFont::TrueTypeFont(PrivateTag, std::string path, Options options)
    : path_(std::move(path)), options_(options) {
  texture_ = std::make_shared<Texture>(options_.atlasSize, options_.atlasSize);
  texture_->set_name("TrueType " + std::filesystem::path(path_).filename().string());
}

TrueTypeFont::~TrueTypeFont() {
  // The sized fonts must be closed before TTF_Quit, since the last such call shuts the library
  // down.
  for (auto& [key, font] : sized_) TTF_CloseFont(font);
  TTF_Quit();
}

// Only successes are remembered, so a missing name is searched for again on the next call and can
// turn up once its folder is added.
std::shared_ptr<TrueTypeFont> TrueTypeFont::Find(std::string_view fileName) {
  Shared& state = State();
  if (auto it = state.byName.find(fileName); it != state.byName.end()) return it->second;
  // Only a plain file name is looked up: no folders or parent references.
  const std::filesystem::path name(fileName);
  if (fileName.empty() || name.has_parent_path() || name.filename() != name || fileName == "." || fileName == "..") {
    return nullptr;
  }
  for (const auto& folder : state.folders) {
    std::error_code ec;
    auto candidate = std::filesystem::path(folder) / name;
    if (!std::filesystem::is_regular_file(candidate, ec)) continue;
    if (auto font = Open(candidate.string())) {
      state.byName.emplace(std::string(fileName), font);
      return font;
    }
  }
  return nullptr;
}

void TrueTypeFont::AddSearchFolder(std::string folder) { State().folders.push_back(std::move(folder)); }

uint64_t TrueTypeFont::AddRebuildListener(std::function<void(TrueTypeFont&)> listener) {
  Shared& state = State();
  state.listeners.emplace_back(state.nextId, std::move(listener));
  return state.nextId++;
}

void TrueTypeFont::RemoveRebuildListener(uint64_t id) {
  std::erase_if(State().listeners, [id](const auto& entry) { return entry.first == id; });
}

// Packs the three values into separate bits: a code point needs at most 21, and a size, clamped by
// the callers to 512, stays well below bit 40. 'A' at size 16 in Normal gives 65 + (16 << 21).
uint64_t TrueTypeFont::Key(char32_t ch, int size, FontStyle style) {
  return uint64_t(ch) | (uint64_t(size) << 21) | (uint64_t(style) << 40);
}

// A failed open is stored as null too, so the file is not tried again for that size and style;
// callers must handle null.
TTF_Font* TrueTypeFont::SizedFont(int size, FontStyle style) const {
  size = std::clamp(size, 1, MAX_SIZE);
  auto key = std::make_pair(size, style);
  if (auto it = sized_.find(key); it != sized_.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(path_.c_str(), size);
  if (font) TTF_SetFontStyle(font, StyleFlags(style));
  sized_.emplace(key, font);
  return font;
}

// False means only that the picture is full. A character the font lacks returns true with present
// unset, so callers cache the miss; a blank or undrawable glyph keeps its advance with zero width
// and height.
bool TrueTypeFont::Render(char32_t ch, int size, FontStyle style, Cached& out) {
  out = {};
  TTF_Font* font = SizedFont(size, style);
  if (!font || ch < 0x20 || !TTF_GlyphIsProvided32(font, ch)) return true;  // nothing to place
  int minX, maxX, minY, maxY, advance;
  if (TTF_GlyphMetrics32(font, ch, &minX, &maxX, &minY, &maxY, &advance) != 0) return true;
  out.present = true;
  out.metrics.advance = static_cast<float>(advance);
  if (maxX <= minX || maxY <= minY) return true;  // blank glyph

  SDL_Surface* surface = TTF_RenderGlyph32_Blended(font, ch, SDL_Color{255, 255, 255, 255});
  if (!surface) return true;
  const int w = surface->w, h = surface->h;
  const int side = texture_->width();
  if (w + 1 > side || h + 1 > side) {
    SDL_FreeSurface(surface);
    return true;  // larger than the picture can ever hold: drawn as nothing
  }
  // Starts a new row when the cell and its one-pixel gap do not fit. With side 512, penX_ 500 and
  // w 20, 521 exceeds 512, so the pen returns to 0 below the tallest cell of the row.
  if (penX_ + w + 1 > side) {
    penX_ = 0;
    penY_ += rowHeight_ + 1;
    rowHeight_ = 0;
  }
  if (penY_ + h + 1 > side) {
    SDL_FreeSurface(surface);
    out = {};
    return false;
  }
  // Copy coverage into the picture; its rows run bottom to top.
  auto pixels = texture_->mutablePixels();
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  for (int row = 0; row < h; ++row) {
    const auto* src = static_cast<const uint8_t*>(surface->pixels) + row * surface->pitch;
    // penY_ counts down from the top while the pixel rows count up from the bottom: with side 512,
    // penY_ 0 and row 0 land in row 511. The texture coordinates below flip the same way.
    const int destRow = side - 1 - (penY_ + row);
    uint8_t* dest = pixels.data() + (size_t(destRow) * size_t(side) + size_t(penX_)) * 4;
    for (int x = 0; x < w; ++x) {
      Uint8 r, g, b, a;
      SDL_GetRGBA(reinterpret_cast<const Uint32*>(src)[x], surface->format, &r, &g, &b, &a);
      dest[x * 4 + 0] = dest[x * 4 + 1] = dest[x * 4 + 2] = 255;
      dest[x * 4 + 3] = a;
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_FreeSurface(surface);

  // The rendered cell spans the whole line: its top is the line top.
  const float inv = 1.0f / static_cast<float>(side);
  out.metrics.offsetX = 0;
  out.metrics.offsetY = 0;
  out.metrics.width = static_cast<float>(w);
  out.metrics.height = static_cast<float>(h);
  out.metrics.uv0 = {static_cast<float>(penX_) * inv, static_cast<float>(side - penY_ - h) * inv};
  out.metrics.uv1 = {static_cast<float>(penX_ + w) * inv, static_cast<float>(side - penY_) * inv};
  penX_ += w + 1;
  rowHeight_ = std::max(rowHeight_, h);
  return true;
}

// The cache and the pen are reset before the listeners run, so a listener that calls Prepare
// starts from a consistent, empty state.
void TrueTypeFont::Rebuild(bool grow) {
  const int side = grow ? std::min(texture_->width() * 2, options_.maxAtlasSize) : texture_->width();
  texture_->Resize(side, side);
  glyphs_.clear();
  penX_ = penY_ = rowHeight_ = 0;
  ++rebuildCount_;
  // Listeners may lay text out again (and so call back into this font).
  auto listeners = State().listeners;
  // Iterates over a copy, so listeners can be added or removed during the calls; one removed by an
  // earlier listener still runs this time.
  for (auto& [id, listener] : listeners) listener(*this);
}

void TrueTypeFont::Prepare(std::string_view text, int size, FontStyle style) {
  size = std::clamp(size, 1, MAX_SIZE);
  // A rebuild drops the glyphs already rendered for this text, so the second attempt starts again
  // from its first byte. If that overflows too, the picture is rebuilt once more and GetGlyph
  // renders what it can on demand.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool full = false;
    char32_t ch;
    for (size_t i = 0; i < text.size() && !full;) {
      i += utf8::Decode(text, i, ch);
      const uint64_t key = Key(ch, size, style);
      if (glyphs_.contains(key)) continue;
      Cached cached;
      if (Render(ch, size, style, cached)) {
        glyphs_.emplace(key, cached);
      } else {
        full = true;
      }
    }
    if (!full) break;
    Rebuild(texture_->width() < options_.maxAtlasSize);
  }
  texture_->Apply();
}

// Never rebuilds, because that would move glyphs the current layout has already placed. The size
// is clamped as in Prepare so that the keys match.
bool TrueTypeFont::GetGlyph(char32_t ch, int size, FontStyle style, GlyphMetrics& out) {
  size = std::clamp(size, 1, MAX_SIZE);
  const uint64_t key = Key(ch, size, style);
  auto it = glyphs_.find(key);
  if (it == glyphs_.end()) {
    Cached cached;
    if (!Render(ch, size, style, cached)) return false;  // not prepared and no room left
    it = glyphs_.emplace(key, cached).first;
    texture_->Apply();
  }
  if (!it->second.present) return false;
  out = it->second.metrics;
  return true;
}

float TrueTypeFont::GetKerning(char32_t previous, char32_t ch, int size) {
  TTF_Font* font = SizedFont(size, FontStyle::Normal);
  return font ? static_cast<float>(TTF_GetFontKerningSizeGlyphs32(font, previous, ch)) : 0.0f;
}

float TrueTypeFont::LineHeight(int size) const {
  TTF_Font* font = SizedFont(size, FontStyle::Normal);
  return font ? static_cast<float>(TTF_FontLineSkip(font)) : static_cast<float>(size);
}

float TrueTypeFont::Baseline(int size) const {
  TTF_Font* font = SizedFont(size, FontStyle::Normal);
  return font ? static_cast<float>(TTF_FontAscent(font)) : static_cast<float>(size) * 0.8f;
}

}  // namespace tessera::engine
