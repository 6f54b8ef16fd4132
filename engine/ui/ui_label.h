#pragma once
// UILabel: a widget that prints text with the toolkit markup (see
// text/ui_markup.h) through the text-layout service. The font is a bitmap
// UIFont (followed through its replacement chain; its emoji font's "#..."
// sprites print inside the text), or a TrueType font, or, with neither, the
// fixed-metrics face. The text box is the widget: the text is placed at the
// box's top, middle or bottom by the pivot, and across it by the alignment
// (Automatic follows the pivot).
//
// Overflow: ShrinkContent scales the text down until it fits the box;
// ClampContent cuts what does not fit; ResizeFreely makes the box the
// printed size and ResizeHeight its height (each rounded and raised to an
// even number). Effects draw shadow or outline copies beneath the glyphs
// (outline distances times TEXT_OUTLINE_FACTOR). Setting a value equal to
// the current one changes nothing. Main thread only.

#include <memory>
#include <string>

#include "engine/render/ui_font.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/text/text_symbols.h"
#include "engine/ui/text/ui_font_face.h"
#include "engine/ui/ui_widget.h"

namespace tessera::engine {

class TrueTypeFont;

class UILabel : public UIWidget {
 public:
  enum class Overflow { ShrinkContent, ClampContent, ResizeFreely, ResizeHeight };

  UILabel();
  ~UILabel() override;

  const std::string& text() const { return text_; }
  void set_text(std::string text);

  const std::shared_ptr<UIFont>& bitmapFont() const { return bitmapFont_; }
  // Setting one kind of font clears the other.
  void set_bitmapFont(std::shared_ptr<UIFont> font);
  // The TrueType font, else the bitmap font's dynamic font, else null.
  std::shared_ptr<TrueTypeFont> trueTypeFont() const;
  void set_trueTypeFont(std::shared_ptr<TrueTypeFont> font);

  int fontSize() const { return fontSize_; }
  void set_fontSize(int size);
  FontStyle fontStyle() const { return fontStyle_; }
  void set_fontStyle(FontStyle style);
  TextAlignment alignment() const { return alignment_; }
  void set_alignment(TextAlignment a);
  // The alignment used: Automatic follows the pivot.
  TextAlignment effectiveAlignment() const;
  Overflow overflowMethod() const { return overflow_; }
  void set_overflowMethod(Overflow o);

  int spacingX() const { return spacingX_; }
  void set_spacingX(int s);
  int spacingY() const { return spacingY_; }
  void set_spacingY(int s);
  bool useFloatSpacing() const { return useFloatSpacing_; }
  void set_useFloatSpacing(bool use);
  float floatSpacingX() const { return floatSpacingX_; }
  void set_floatSpacingX(float s);
  float floatSpacingY() const { return floatSpacingY_; }
  void set_floatSpacingY(float s);
  float effectiveSpacingX() const { return useFloatSpacing_ ? floatSpacingX_ : float(spacingX_); }
  float effectiveSpacingY() const { return useFloatSpacing_ ? floatSpacingY_ : float(spacingY_); }

  int maxLineCount() const { return maxLineCount_; }
  void set_maxLineCount(int lines);
  bool supportEncoding() const { return encoding_; }
  void set_supportEncoding(bool on);
  SymbolStyle symbolStyle() const { return symbolStyle_; }
  void set_symbolStyle(SymbolStyle s);

  TextEffect effectStyle() const { return effect_; }
  void set_effectStyle(TextEffect e);
  Color effectColor() const { return effectColor_; }
  void set_effectColor(Color c);
  Vector2 effectDistance() const { return effectDistance_; }
  void set_effectDistance(Vector2 d);

  bool applyGradient() const { return gradient_; }
  void set_applyGradient(bool on);
  Color gradientTop() const { return gradientTop_; }
  void set_gradientTop(Color c);
  Color gradientBottom() const { return gradientBottom_; }
  void set_gradientBottom(Color c);

  // Lays the text out now when it changed (the panel does it each frame).
  void ProcessText();
  // Size of the printed text at the last layout, in local units.
  Vector2 printedSize();
  // The text as printed: wrapped and cut to the box.
  std::string processedText();
  // The link address under a world point, or empty.
  std::string GetUrlAtPosition(Vector3 world);

  // The settings the label lays its text out with (box and scale aside).
  TextSettings MakeSettings();

  std::shared_ptr<Texture> mainTexture() const override;
  std::shared_ptr<Material> material() const override;
  const UIGeometry* extraGeometry() const override { return &output_.symbols; }
  std::shared_ptr<Texture> extraTexture() const override { return symbols_.texture(); }
  void MakePixelPerfect() override;

  void Awake() override;
  void OnDestroy() override;
  bool SetTemplateProperty(std::string_view name, const TemplateValue& value) override;

 protected:
  void OnFill(UIGeometry& geometry) override;

 private:
  template <class T>
  void Change(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    MarkAsChanged();
  }
  TextFace& Face();
  void RefreshSymbols();

  std::string text_;
  std::shared_ptr<UIFont> bitmapFont_;
  std::shared_ptr<TrueTypeFont> trueTypeFont_;
  int fontSize_ = 16;
  FontStyle fontStyle_ = FontStyle::Normal;
  TextAlignment alignment_ = TextAlignment::Automatic;
  Overflow overflow_ = Overflow::ShrinkContent;
  int spacingX_ = 0, spacingY_ = 0;
  bool useFloatSpacing_ = false;
  float floatSpacingX_ = 0, floatSpacingY_ = 0;
  int maxLineCount_ = 0;
  bool encoding_ = true;
  SymbolStyle symbolStyle_ = SymbolStyle::Normal;
  TextEffect effect_ = TextEffect::None;
  Color effectColor_ = Color::black();
  Vector2 effectDistance_{1, 1};
  bool gradient_ = false;
  Color gradientTop_ = Color::white();
  Color gradientBottom_{0.7f, 0.7f, 0.7f, 1};

  UIFontFace face_;
  TextSymbols symbols_;
  const UIAtlas* symbolsAtlas_ = nullptr;
  size_t symbolsCount_ = 0;
  TextOutput output_;
  Vector2 textOffset_;  // where the layout's origin sits in local units
  float lastScale_ = 1;
  Vector2 lastRegion_{TextSettings::UNBOUNDED, TextSettings::UNBOUNDED};
  uint64_t rebuildListener_ = 0;
};

}  // namespace tessera::engine
