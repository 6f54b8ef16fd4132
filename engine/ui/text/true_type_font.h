#pragma once
// TrueTypeFont: a dynamic font. Glyphs of a TrueType/OpenType file are
// rasterised with SDL2_ttf (no window or video needed) into one glyph
// picture per font: white RGBA pixels whose alpha is the coverage, packed in
// rows. When the picture is full it grows (up to maxAtlasSize) or is cleared;
// either way every cached glyph is dropped, the picture's contents change
// and the rebuild listeners run (labels then lay their text out again).
// Prepare() renders the glyphs a text needs before it is laid out, so one
// layout never sees glyphs move.
//
// Fonts found by file name (Find) are shared per name and looked up in the
// search folders in the order added. Main thread only; the shared fonts,
// the folders and the listeners reset with the engine.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/ui/text/text_face.h"

typedef struct _TTF_Font TTF_Font;

namespace tessera::engine {

class Texture;

class TrueTypeFont : public TextFace {
 public:
  struct Options {
    int atlasSize = 512;      // starting side of the glyph picture, pixels
    int maxAtlasSize = 2048;  // largest side it grows to
  };

  // Opens a font file; null (with the reason in `error`) when it cannot be read.
  static std::shared_ptr<TrueTypeFont> Open(const std::string& path, std::string* error = nullptr);
  static std::shared_ptr<TrueTypeFont> Open(const std::string& path, Options options, std::string* error = nullptr);
  // A font by file name ("msyh.ttf") from the search folders; null when none has it.
  static std::shared_ptr<TrueTypeFont> Find(std::string_view fileName);
  static void AddSearchFolder(std::string folder);
  // Runs after any font's glyph picture was rebuilt; returns an id for removal.
  static uint64_t AddRebuildListener(std::function<void(TrueTypeFont&)> listener);
  static void RemoveRebuildListener(uint64_t id);

  ~TrueTypeFont() override;
  TrueTypeFont(const TrueTypeFont&) = delete;
  TrueTypeFont& operator=(const TrueTypeFont&) = delete;

  void Prepare(std::string_view text, int size, FontStyle style) override;
  bool GetGlyph(char32_t ch, int size, FontStyle style, GlyphMetrics& out) override;
  float GetKerning(char32_t previous, char32_t ch, int size) override;
  float LineHeight(int size) const override;
  float Baseline(int size) const override;
  std::shared_ptr<Texture> texture() const override { return texture_; }

  const std::string& path() const { return path_; }
  // How many times the glyph picture was rebuilt.
  int rebuildCount() const { return rebuildCount_; }
  size_t cachedGlyphCount() const { return glyphs_.size(); }

  struct PrivateTag {
   private:
    friend class TrueTypeFont;
    PrivateTag() = default;
  };
  TrueTypeFont(PrivateTag, std::string path, Options options);

 private:
  struct Cached {
    bool present = false;
    GlyphMetrics metrics;
  };
  static constexpr int MAX_SIZE = 512;  // pixel sizes above are clamped

  TTF_Font* SizedFont(int size, FontStyle style) const;
  // Renders a glyph into the picture; false when the picture is full.
  bool Render(char32_t ch, int size, FontStyle style, Cached& out);
  void Rebuild(bool grow);
  static uint64_t Key(char32_t ch, int size, FontStyle style);

  std::string path_;
  Options options_;
  mutable std::map<std::pair<int, FontStyle>, TTF_Font*> sized_;
  std::unordered_map<uint64_t, Cached> glyphs_;
  std::shared_ptr<Texture> texture_;
  int penX_ = 0, penY_ = 0, rowHeight_ = 0;
  int rebuildCount_ = 0;
};

}  // namespace tessera::engine
