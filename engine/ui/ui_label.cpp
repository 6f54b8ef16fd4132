/*
 * Turns a label's text, font and style into positioned glyph geometry. Setters mark the widget
 * changed when a value differs; the next geometry update runs OnFill, which builds the layout
 * settings, prints the text, fits text and box to each other and hands the glyphs over for
 * drawing. The fill leaves its size, symbols, links, offset, scale and region in members, so the
 * queries run ProcessText before they read them.
 */
#include "engine/ui/ui_label.h"

#include <cmath>
#include <cstdlib>

#include "engine/render/texture.h"
#include "engine/scene/transform.h"
#include "engine/ui/text/fixed_metrics_font.h"
#include "engine/ui/text/true_type_font.h"
#include "engine/ui/ui_font_links.h"

namespace tessera::engine {
namespace {

// Rounded, then raised to the next even number when odd.
int EvenSize(float v) {
  int n = static_cast<int>(std::lround(v));
  return n % 2 ? n + 1 : n;
}

}  // namespace

UILabel::UILabel() = default;

UILabel::~UILabel() {
  // The listener captures this, so it must not outlive the label. OnDestroy sets the id to 0, so a
  // label already torn down does not remove it twice.
  if (rebuildListener_) TrueTypeFont::RemoveRebuildListener(rebuildListener_);
}

void UILabel::Awake() {
  rebuildListener_ = TrueTypeFont::AddRebuildListener([this](TrueTypeFont& font) {
    // trueTypeFont() also covers a bitmap font that draws from a dynamic font, so both kinds of
    // label are laid out again when their font is rebuilt.
    if (trueTypeFont().get() == &font && isActiveAndEnabled()) MarkAsChanged();
  });
}

void UILabel::OnDestroy() {
  if (rebuildListener_) TrueTypeFont::RemoveRebuildListener(rebuildListener_);
  rebuildListener_ = 0;
}

void UILabel::set_text(std::string text) { Change(text_, std::move(text)); }

void UILabel::set_bitmapFont(std::shared_ptr<UIFont> font) {
  // Passing null still counts as a change while a TrueType font is set: that font is dropped and
  // the label falls back to the fixed-metrics face.
  if (font == bitmapFont_ && !trueTypeFont_) return;
  bitmapFont_ = std::move(font);
  trueTypeFont_.reset();
  MarkAsChanged();
}

void UILabel::set_trueTypeFont(std::shared_ptr<TrueTypeFont> font) {
  if (font == trueTypeFont_ && !bitmapFont_) return;
  trueTypeFont_ = std::move(font);
  bitmapFont_.reset();
  MarkAsChanged();
}

std::shared_ptr<TrueTypeFont> UILabel::trueTypeFont() const {
  if (trueTypeFont_) return trueTypeFont_;
  if (bitmapFont_ && bitmapFont_->isDynamic()) return TrueTypeFont::Find(bitmapFont_->dynamicFontName());
  return nullptr;
}

void UILabel::set_fontSize(int size) { Change(fontSize_, size); }
void UILabel::set_fontStyle(FontStyle style) { Change(fontStyle_, style); }
void UILabel::set_alignment(TextAlignment a) { Change(alignment_, a); }
void UILabel::set_overflowMethod(Overflow o) { Change(overflow_, o); }
void UILabel::set_spacingX(int s) { Change(spacingX_, s); }
void UILabel::set_spacingY(int s) { Change(spacingY_, s); }
void UILabel::set_useFloatSpacing(bool use) { Change(useFloatSpacing_, use); }
void UILabel::set_floatSpacingX(float s) { Change(floatSpacingX_, s); }
void UILabel::set_floatSpacingY(float s) { Change(floatSpacingY_, s); }
void UILabel::set_maxLineCount(int lines) { Change(maxLineCount_, lines < 0 ? 0 : lines); }
void UILabel::set_supportEncoding(bool on) { Change(encoding_, on); }
void UILabel::set_symbolStyle(SymbolStyle s) { Change(symbolStyle_, s); }
void UILabel::set_effectStyle(TextEffect e) { Change(effect_, e); }
void UILabel::set_effectColor(Color c) { Change(effectColor_, c); }
void UILabel::set_effectDistance(Vector2 d) { Change(effectDistance_, d); }
void UILabel::set_applyGradient(bool on) { Change(gradient_, on); }
void UILabel::set_gradientTop(Color c) { Change(gradientTop_, c); }
void UILabel::set_gradientBottom(Color c) { Change(gradientBottom_, c); }

TextAlignment UILabel::effectiveAlignment() const {
  if (alignment_ != TextAlignment::Automatic) return alignment_;
  // Relies on the pivot values running left, center, right in rows of three: value 5 gives column
  // 2, so Right.
  const int column = static_cast<int>(pivot()) % 3;
  return column == 0 ? TextAlignment::Left : column == 1 ? TextAlignment::Center : TextAlignment::Right;
}

TextFace& UILabel::Face() {
  if (bitmapFont_) {
    face_.Reset(UIFontLinks::Resolve(bitmapFont_));
    return face_;
  }
  if (trueTypeFont_) return *trueTypeFont_;
  return FixedMetricsFont::Shared();
}

void UILabel::RefreshSymbols() {
  std::shared_ptr<UIFont> emoji = bitmapFont_ ? UIFontLinks::EmojiFont(*UIFontLinks::Resolve(bitmapFont_)) : nullptr;
  const UIAtlas* atlas = emoji ? emoji->atlas().get() : nullptr;
  const size_t count = atlas ? atlas->spriteList().size() : 0;
  // The symbol table is rebuilt only when the atlas or its sprite count differs from last time, so
  // repeated fills skip the walk over the sprites.
  if (atlas == symbolsAtlas_ && count == symbolsCount_) return;
  symbols_.Clear();
  if (atlas) symbols_.AddAtlasSprites(*atlas, "#");
  symbolsAtlas_ = atlas;
  symbolsCount_ = count;
}

// The result points into this label (face_, symbols_) or at its font, so use it at once and do not
// keep it past a font change.
TextSettings UILabel::MakeSettings() {
  TextSettings s;
  s.face = &Face();
  RefreshSymbols();
  s.symbols = symbols_.empty() ? nullptr : &symbols_;
  // A size of 0 becomes 1 and -20 becomes 20; OnFill divides by this value when it shrinks the
  // text.
  s.fontSize = std::max(std::abs(fontSize_), 1);
  s.fontStyle = fontStyle_;
  s.spacingX = effectiveSpacingX();
  s.spacingY = effectiveSpacingY();
  s.alignment = effectiveAlignment();
  s.maxLines = maxLineCount_;
  s.encoding = encoding_;
  s.symbolStyle = symbolStyle_;
  s.tint = color();
  s.gradient = gradient_;
  s.gradientTop = gradientTop_;
  s.gradientBottom = gradientBottom_;
  return s;
}

void UILabel::OnFill(UIGeometry& geometry) {
  TextSettings s = MakeSettings();
  const float w = static_cast<float>(width()), h = static_cast<float>(height());
  s.regionWidth = overflow_ == Overflow::ResizeFreely ? TextSettings::UNBOUNDED : w;
  s.regionHeight = overflow_ == Overflow::ResizeFreely || overflow_ == Overflow::ResizeHeight ? TextSettings::UNBOUNDED : h;
  TextLayout::Print(text_, s, output_);
  if (overflow_ == Overflow::ShrinkContent) {
    // Smaller sizes, one pixel at a time, until the text fits.
    for (int size = s.fontSize - 1; size >= 1 && !output_.fitted; --size) {
      // The font size stays and only the scale drops: from size 20 the first retry uses 19/20 =
      // 0.95. The last is 1/20, kept even if the text still does not fit.
      s.fontScale = static_cast<float>(size) / static_cast<float>(s.fontSize);
      TextLayout::Print(text_, s, output_);
    }
  }
  if (overflow_ == Overflow::ResizeFreely) {
    // Resize before the placement below, which reads the box's new height and edges.
    ResizeQuietly(EvenSize(output_.printedSize.x), EvenSize(output_.printedSize.y));
  } else if (overflow_ == Overflow::ResizeHeight) {
    ResizeQuietly(width(), EvenSize(output_.printedSize.y));
  }
  const Vector4 d = drawingDimensions();
  const float slack = static_cast<float>(height()) - output_.printedSize.y;
  // Starts at the box's top edge and moves down by the pivot's share of the spare height. With
  // height 100 and printed height 40, the text drops by 0 for a top pivot, 30 for a middle one and
  // 60 for a bottom one.
  textOffset_ = {d.x, d.w - std::round(slack * (1 - pivotOffset().y))};
  output_.glyphs.ApplyOffset(0, textOffset_);
  output_.symbols.ApplyOffset(0, textOffset_);
  // Effects come after the shift and touch only the glyphs; symbols get no shadow or outline.
  output_.glyphs.ApplyEffect(effect_, effectDistance_, effectColor_, 0, output_.glyphs.size());
  std::swap(geometry, output_.glyphs);  // the output keeps the old lists for the next fill
  // processedText() wraps again with this scale and region, so it breaks lines where the fill did.
  lastScale_ = s.fontScale;
  lastRegion_ = {s.regionWidth, s.regionHeight};
}

void UILabel::ProcessText() { UpdateGeometry(); }

Vector2 UILabel::printedSize() {
  ProcessText();
  return output_.printedSize;
}

std::string UILabel::processedText() {
  ProcessText();
  TextSettings s = MakeSettings();
  s.fontScale = lastScale_;
  s.regionWidth = lastRegion_.x;
  s.regionHeight = lastRegion_.y;
  std::string wrapped;
  TextLayout::WrapText(text_, s, wrapped);
  return wrapped;
}

std::string UILabel::GetUrlAtPosition(Vector3 world) {
  ProcessText();
  const Vector3 local = transform().InverseTransformPoint(world);
  // Link rectangles are still in layout space, since the fill shifted only glyphs and symbols, so
  // the point is moved back by the same offset.
  const Vector2 p{local.x - textOffset_.x, local.y - textOffset_.y};
  for (const TextUrl& url : output_.urls) {
    if (url.rect.Contains(p)) return url.url;
  }
  return {};
}

std::shared_ptr<Texture> UILabel::mainTexture() const {
  if (bitmapFont_) {
    auto font = UIFontLinks::Resolve(bitmapFont_);
    if (font->isDynamic()) {
      auto ttf = TrueTypeFont::Find(font->dynamicFontName());
      return ttf ? ttf->texture() : nullptr;
    }
    return font->atlas() ? font->atlas()->texture() : font->texture();
  }
  return trueTypeFont_ ? trueTypeFont_->texture() : nullptr;
}

std::shared_ptr<Material> UILabel::material() const {
  if (!bitmapFont_) return nullptr;
  auto font = UIFontLinks::Resolve(bitmapFont_);
  if (font->material()) return font->material();
  return font->atlas() ? font->atlas()->spriteMaterial() : nullptr;
}

void UILabel::MakePixelPerfect() {
  // Region and scale keep their defaults here, so neither the current box nor an earlier shrink
  // affects the measured size.
  TextSettings s = MakeSettings();
  const Vector2 size = TextLayout::CalculatePrintedSize(text_, s);
  SetDimensions(EvenSize(size.x), EvenSize(size.y));
}

// Enum numbers are clamped before the cast: an overflowMethod of 7 becomes 3, ResizeHeight. When a
// template names both kinds of font, the one applied later clears the other. Names not handled
// here go to UIWidget.
bool UILabel::SetTemplateProperty(std::string_view name, const TemplateValue& v) {
  if (name == "text") set_text(v.AsString());
  else if (name == "bitmapFont") set_bitmapFont(v.AsAsset<UIFont>());
  else if (name == "trueTypeFont") set_trueTypeFont(TrueTypeFont::Find(v.AsString()));
  else if (name == "fontSize") set_fontSize(v.AsInt(fontSize_));
  else if (name == "fontStyle") set_fontStyle(static_cast<FontStyle>(std::clamp(v.AsInt(), 0, 3)));
  else if (name == "alignment") set_alignment(static_cast<TextAlignment>(std::clamp(v.AsInt(), 0, 4)));
  else if (name == "overflowMethod") set_overflowMethod(static_cast<Overflow>(std::clamp(v.AsInt(), 0, 3)));
  else if (name == "spacingX") set_spacingX(v.AsInt(spacingX_));
  else if (name == "spacingY") set_spacingY(v.AsInt(spacingY_));
  else if (name == "useFloatSpacing") set_useFloatSpacing(v.AsBool(useFloatSpacing_));
  else if (name == "floatSpacingX") set_floatSpacingX(v.AsFloat(floatSpacingX_));
  else if (name == "floatSpacingY") set_floatSpacingY(v.AsFloat(floatSpacingY_));
  else if (name == "maxLineCount") set_maxLineCount(v.AsInt(maxLineCount_));
  else if (name == "supportEncoding") set_supportEncoding(v.AsBool(encoding_));
  else if (name == "symbolStyle") set_symbolStyle(static_cast<SymbolStyle>(std::clamp(v.AsInt(), 0, 2)));
  else if (name == "effectStyle") set_effectStyle(static_cast<TextEffect>(std::clamp(v.AsInt(), 0, 3)));
  else if (name == "effectColor") set_effectColor(v.AsColor(effectColor_));
  else if (name == "effectDistance") set_effectDistance(v.AsVector2(effectDistance_));
  else if (name == "applyGradient") set_applyGradient(v.AsBool(gradient_));
  else if (name == "gradientTop") set_gradientTop(v.AsColor(gradientTop_));
  else if (name == "gradientBottom") set_gradientBottom(v.AsColor(gradientBottom_));
  else return UIWidget::SetTemplateProperty(name, v);
  return true;
}

}  // namespace tessera::engine
