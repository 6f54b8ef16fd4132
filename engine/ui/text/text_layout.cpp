/*
 * Breaks marked-up text into lines and turns it into coloured quads. Printer::Run walks the bytes
 * once, emitting vertices straight away and noting in placed_ where each character's start, so a
 * wrapped word is corrected by moving what was already emitted. Finish then aligns the lines and
 * builds the link rectangles, which need final positions. Print, CalculatePrintedSize and WrapText
 * share this walk, the last two without an output, so measured and drawn breaks agree. The line
 * and character lists live in per-thread buffers, so a printer's lines must be read before another
 * one runs on that thread.
 */
#include "engine/ui/text/text_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/text/fixed_metrics_font.h"
#include "engine/ui/text/text_symbols.h"
#include "engine/ui/text/ui_markup.h"
#include "engine/ui/text/utf8.h"

namespace tessera::engine {

void TextOutput::Clear() {
  glyphs.Clear();
  symbols.Clear();
  urls.clear();
  printedSize = {};
  lineCount = 0;
  fitted = true;
  fittedBytes = 0;
}

namespace {

constexpr float kEpsilon = 0.01f;
constexpr float kScriptScale = 0.75f;  // sub- and superscript glyphs
constexpr float kItalicSlant = 0.2f;   // of the glyph height
constexpr float kJustifyMinFill = 0.65f;  // shorter wrapped lines are not stretched

// One printed character (or symbol).
struct Placed {
  // Start of this item's vertices; they end where the next item's begin, so placed_ has to stay in
  // emission order. Both indices stay 0 when only measuring.
  uint32_t glyphVert;   // its first vertex in the glyph and symbol lists
  uint32_t symbolVert;
  int line;
  float x;        // pen position
  float advance;  // without spacing
  std::string_view url;
  bool space;
};

struct Line {
  uint32_t firstPlaced;
  size_t textBegin, textEnd;  // bytes of the text on this line (dropped wrap spaces excluded)
  float width;
  bool wrapped;  // ended by wrapping rather than by a line break or the end
};

// A place the current line may be broken at.
struct Break {
  bool valid = false;
  uint32_t placed = 0;          // first character moved to the next line
  uint32_t glyphVert = 0, symbolVert = 0;
  size_t lineTextEnd = 0;       // where this line's text ends when broken here
  size_t tailText = 0;          // where the next line's text begins
  float tailX = 0;              // pen position of the moved part
  float width = 0;              // this line's width when broken here
};

class Printer {
 public:
  Printer(std::string_view text, const TextSettings& s, TextOutput* out)
      : text_(text), s_(s), out_(out), placed_(Scratch().placed), lines_(Scratch().lines) {}

  // Returns the printed size; fills out_ when given.
  Vector2 Run();
  const std::vector<Line>& lines() const { return lines_; }
  bool fitted() const { return fitted_; }
  size_t fittedBytes() const { return fittedBytes_; }

 private:
  struct Buffers {
    std::vector<Placed> placed;
    std::vector<Line> lines;
  };
  static Buffers& Scratch() {
    static thread_local Buffers buffers;
    return buffers;
  }

  // Asks whether one more line fits. With a line height of 20, spacing of 4 and a region 68 high,
  // a third line is accepted (3 * 20 + 2 * 4 = 68) and a fourth refused (92). A maxLines of 0 or
  // less sets no limit.
  bool CanAddLine() const {
    const float count = static_cast<float>(lines_.size() + 1);
    if (s_.maxLines > 0 && lines_.size() + 1 > static_cast<size_t>(s_.maxLines)) return false;
    return count * lineHeight_ + (count - 1) * spacingY_ <= s_.regionHeight + kEpsilon;
  }
  bool NewLine(size_t lineTextEnd, size_t nextText, bool wrapped);
  // The line may break here: its text would end at lineTextEnd, the next
  // line begin at tailText with what follows the pen now.
  void MarkBreak(size_t lineTextEnd, size_t tailText, float width) {
    brk_ = {true, static_cast<uint32_t>(placed_.size()), out_ ? uint32_t(out_->glyphs.size()) : 0,
            out_ ? uint32_t(out_->symbols.size()) : 0, lineTextEnd, tailText, x_, width};
  }
  bool WrapAtBreak();
  void Stop(size_t fittedBytes) {
    fitted_ = false;
    fittedBytes_ = fittedBytes;
  }
  void ShiftVerts(uint32_t glyphFrom, uint32_t symbolFrom, Vector2 by);
  void EmitGlyph(const GlyphMetrics& g, float x, float scriptScale);
  void EmitLine(float x, float width, float top, float thickness);
  void EmitSymbol(const TextSymbol& sym, float x, float width, float height);
  void PushQuad(UIGeometry& geo, float left, float right, float top, float bottom, Vector2 uv0, Vector2 uv1, Color c,
                float slant);
  Color Shade(Color c, float y) const;
  void Finish(float printedWidth);
  float LineTop(int line) const { return -static_cast<float>(line) * (lineHeight_ + spacingY_); }

  std::string_view text_;
  const TextSettings& s_;
  TextOutput* out_;
  std::vector<Placed>& placed_;
  std::vector<Line>& lines_;
  MarkupState state_;
  Break brk_;
  int size_ = 0;
  float scale_ = 1, lineHeight_ = 0, spacingX_ = 0, spacingY_ = 0, baseline_ = 0;
  float x_ = 0, lineRight_ = 0, lineTop_ = 0;
  bool fitted_ = true;
  size_t fittedBytes_ = 0;
  bool haveDash_ = false;
  Vector2 dashUv_;
};

Vector2 Printer::Run() {
  placed_.clear();
  lines_.clear();
  TextFace* face = s_.face;
  // The negated comparison also turns away a NaN scale. Nothing is printed on this path, so only
  // an empty text counts as fitted.
  if (!face || s_.fontSize <= 0 || !(s_.fontScale > 0)) {
    fitted_ = text_.empty();
    return {};
  }
  size_ = std::min(s_.fontSize, 4096);
  scale_ = s_.fontScale;
  face->Prepare(text_, size_, s_.fontStyle);
  lineHeight_ = face->LineHeight(size_) * scale_;
  baseline_ = face->Baseline(size_) * scale_;
  spacingX_ = s_.spacingX * scale_;
  spacingY_ = s_.spacingY * scale_;
  if (lineHeight_ > s_.regionHeight + kEpsilon) {
    fitted_ = text_.empty();
    return {};
  }
  state_.Reset(s_.tint);
  lines_.push_back({0, 0, 0, 0, false});
  const bool useSymbols = s_.symbols && !s_.symbols->empty() && s_.symbolStyle != SymbolStyle::None;
  char32_t prev = 0;
  fittedBytes_ = text_.size();

  for (size_t i = 0; i < text_.size();) {
    if (s_.encoding) {
      // Tags print nothing and leave prev alone, so kerning still applies between the letters on
      // either side of a tag.
      if (size_t used = UIMarkup::Parse(text_, i, state_); used > 0) {
        i += used;
        continue;
      }
    }
    const TextSymbol* sym = useSymbols ? s_.symbols->Match(text_, i) : nullptr;
    char32_t ch = 0;
    const size_t len = sym ? sym->sequence.size() : utf8::Decode(text_, i, ch);
    if (!sym && ch == '\n') {
      if (!NewLine(i, i + len, false)) {
        Stop(i);
        break;
      }
      i += len;
      prev = 0;
      continue;
    }
    if (!sym && ch == '\t') ch = ' ';
    // Other control characters vanish here, so a CR LF pair breaks the line once.
    if (!sym && (ch < 0x20 || ch == 0x7F)) {
      i += len;
      continue;
    }

    GlyphMetrics g;
    float advance, symbolHeight = 0;
    const float scriptScale = state_.script == ScriptPosition::Normal ? 1.0f : kScriptScale;
    if (sym) {
      symbolHeight = lineHeight_;
      advance = sym->height > 0 ? sym->width * symbolHeight / sym->height : symbolHeight;
    } else {
      if (!face->GetGlyph(ch, size_, s_.fontStyle, g)) {
        i += len;
        continue;
      }
      if (prev != 0) x_ += face->GetKerning(prev, ch, size_) * scale_;
      advance = g.advance * scale_ * scriptScale;
    }
    const bool space = !sym && (ch == ' ' || ch == 0x3000);
    const bool wide = !sym && FixedMetricsFont::IsWide(ch);
    const uint32_t lineStart = lines_.back().firstPlaced;
    if (wide && placed_.size() > lineStart) MarkBreak(i, i, lineRight_);  // a line may break before it

    // The first item of a line is placed even if it is wider than the region; otherwise the loop
    // would open new lines without ever consuming it.
    if (x_ + advance > s_.regionWidth + kEpsilon && placed_.size() > lineStart) {
      if (space) {  // the space ends the line and is dropped
        if (!NewLine(i, i + len, true)) {
          Stop(i);
          break;
        }
        i += len;
        prev = 0;
        continue;
      }
      // Prefers the last marked break, which takes the unfinished word down to the new line, and
      // otherwise splits right before this character. Either way the character itself is placed
      // further down. A failed WrapAtBreak leaves brk_ as it was, so Stop can still use its
      // lineTextEnd.
      if (brk_.valid && brk_.placed > lineStart) {
        if (!WrapAtBreak()) {
          Stop(brk_.lineTextEnd);
          break;
        }
      } else if (!NewLine(i, i, true)) {
        Stop(i);
        break;
      }
    }

    placed_.push_back({out_ ? uint32_t(out_->glyphs.size()) : 0, out_ ? uint32_t(out_->symbols.size()) : 0,
                       static_cast<int>(lines_.size() - 1), x_, advance, state_.url, space});
    if (out_) {
      if (sym) {
        EmitSymbol(*sym, x_, advance, symbolHeight);
      } else {
        EmitGlyph(g, x_, scriptScale);
        // The bars include the spacing so that those of neighbouring characters meet, and they
        // fall in this character's vertex range, so wrapping and alignment carry them along. At
        // size 32 and scale 1 the thickness is 2.
        const float thickness = std::max(1.0f, std::round(static_cast<float>(size_) / 16.0f)) * scale_;
        const float lineWidth = advance + spacingX_;
        if (state_.underline) EmitLine(x_, lineWidth, lineTop_ - baseline_ - thickness, thickness);
        if (state_.strikethrough) EmitLine(x_, lineWidth, lineTop_ - baseline_ * 0.62f, thickness);
      }
    }
    const float before = lineRight_;
    x_ += advance;
    // The right edge is taken before the spacing is added, so a line's width has no trailing
    // spacing; max keeps it from shrinking when kerning or spacing is negative.
    lineRight_ = std::max(lineRight_, x_);
    x_ += spacingX_;
    i += len;
    prev = sym ? 0 : ch;
    // i already points past the space. The width passed is the one from before the space, and a
    // break here leaves the space's bytes out of both lines' text.
    if (space) MarkBreak(i - len, i, before);
    if (wide) MarkBreak(i, i, lineRight_);
  }

  Line& last = lines_.back();
  // When the layout stopped early, the failed NewLine or WrapAtBreak has already set the last
  // line's width and end.
  if (fitted_) {
    last.width = lineRight_;
    last.textEnd = text_.size();
  }
  float printedWidth = 0;
  for (const Line& l : lines_) printedWidth = std::max(printedWidth, l.width);
  Finish(printedWidth);
  const float count = static_cast<float>(lines_.size());
  return {printedWidth, count * lineHeight_ + (count - 1) * spacingY_};
}

// Closes the current line before asking for room, so its width and text range are right even when
// this returns false. nextText lies past lineTextEnd when a line break or a space is dropped
// between them.
bool Printer::NewLine(size_t lineTextEnd, size_t nextText, bool wrapped) {
  Line& cur = lines_.back();
  cur.width = lineRight_;
  cur.textEnd = lineTextEnd;
  cur.wrapped = wrapped;
  if (!CanAddLine()) return false;
  lines_.push_back({static_cast<uint32_t>(placed_.size()), nextText, nextText, 0, false});
  x_ = lineRight_ = 0;
  lineTop_ -= lineHeight_ + spacingY_;
  brk_.valid = false;
  return true;
}

// Ends the line at the marked break and moves what follows to a new one. With characters 10 wide,
// no spacing and a region of 45, the d of "ab cd" would reach 50: line one closes at width 20, c
// goes from x = 30 to 0, the pen from 40 to 10, and d is then placed at 10.
bool Printer::WrapAtBreak() {
  Line& cur = lines_.back();
  cur.width = brk_.width;
  cur.textEnd = brk_.lineTextEnd;
  cur.wrapped = true;
  if (!CanAddLine()) {
    // The part after the break does not fit: take it back out.
    placed_.resize(brk_.placed);
    if (out_) {
      out_->glyphs.verts.resize(brk_.glyphVert);
      out_->glyphs.uvs.resize(brk_.glyphVert);
      out_->glyphs.cols.resize(brk_.glyphVert);
      out_->symbols.verts.resize(brk_.symbolVert);
      out_->symbols.uvs.resize(brk_.symbolVert);
      out_->symbols.cols.resize(brk_.symbolVert);
    }
    return false;
  }
  const float step = lineHeight_ + spacingY_;
  lines_.push_back({brk_.placed, brk_.tailText, brk_.tailText, 0, false});
  lineRight_ = 0;
  for (size_t k = brk_.placed; k < placed_.size(); ++k) {
    placed_[k].x -= brk_.tailX;
    placed_[k].line += 1;
    lineRight_ = std::max(lineRight_, placed_[k].x + placed_[k].advance);
  }
  ShiftVerts(brk_.glyphVert, brk_.symbolVert, {-brk_.tailX, -step});
  x_ -= brk_.tailX;
  lineTop_ -= step;
  brk_.valid = false;
  return true;
}

void Printer::ShiftVerts(uint32_t glyphFrom, uint32_t symbolFrom, Vector2 by) {
  if (!out_) return;
  out_->glyphs.ApplyOffset(glyphFrom, by);
  out_->symbols.ApplyOffset(symbolFrom, by);
}

Color Printer::Shade(Color c, float y) const {
  if (s_.gradient) {
    // t runs from 0 at the line top to 1 one line height below, so the gradient spans the line and
    // not the single glyph.
    const float t = std::clamp((lineTop_ - y) / lineHeight_, 0.0f, 1.0f);
    const Color& a = s_.gradientTop;
    const Color& b = s_.gradientBottom;
    c.r *= a.r + (b.r - a.r) * t;
    c.g *= a.g + (b.g - a.g) * t;
    c.b *= a.b + (b.b - a.b) * t;
    c.a *= a.a + (b.a - a.a) * t;
  }
  if (s_.premultiply) {
    c.r *= c.a;
    c.g *= c.a;
    c.b *= c.a;
  }
  return c;
}

void Printer::PushQuad(UIGeometry& geo, float left, float right, float top, float bottom, Vector2 uv0, Vector2 uv1,
                       Color c, float slant) {
  const Color cb = Shade(c, bottom), ct = Shade(c, top);
  geo.verts.push_back({left - slant, bottom, 0});
  geo.verts.push_back({left + slant, top, 0});
  geo.verts.push_back({right + slant, top, 0});
  geo.verts.push_back({right - slant, bottom, 0});
  geo.uvs.push_back(uv0);
  geo.uvs.push_back({uv0.x, uv1.y});
  geo.uvs.push_back(uv1);
  geo.uvs.push_back({uv1.x, uv0.y});
  geo.cols.push_back(cb);
  geo.cols.push_back(ct);
  geo.cols.push_back(ct);
  geo.cols.push_back(cb);
}

void Printer::EmitGlyph(const GlyphMetrics& g, float x, float scriptScale) {
  if (g.width <= 0 || g.height <= 0) return;
  const float gs = scale_ * scriptScale;
  const float left = x + g.offsetX * gs;
  const float right = left + g.width * gs;
  float top = lineTop_ - g.offsetY * gs;
  if (state_.script == ScriptPosition::Subscript) top -= lineHeight_ * 0.3f;
  const float bottom = top - g.height * gs;
  // Half the lean goes to each edge: a glyph 20 high gets a slant of 2, so its top ends up 4 to
  // the right of its bottom.
  const float slant = state_.italic ? (top - bottom) * kItalicSlant * 0.5f : 0.0f;
  const Color c = state_.current();
  PushQuad(out_->glyphs, left, right, top, bottom, g.uv0, g.uv1, c, slant);
  if (state_.bold) {  // a second copy a little to the right
    const float shift = std::max(1.0f, static_cast<float>(size_) / 24.0f) * scale_;
    PushQuad(out_->glyphs, left + shift, right + shift, top, bottom, g.uv0, g.uv1, c, slant);
  }
}

void Printer::EmitLine(float x, float width, float top, float thickness) {
  // Looked up once per printer, even if it fails. Both texture corners are the dash's centre, so
  // the bar is filled from one point of the picture and not stretched from the glyph's edges.
  if (!haveDash_) {
    GlyphMetrics dash;
    if (s_.face->GetGlyph('-', size_, s_.fontStyle, dash) || s_.face->GetGlyph('_', size_, s_.fontStyle, dash)) {
      dashUv_ = {(dash.uv0.x + dash.uv1.x) * 0.5f, (dash.uv0.y + dash.uv1.y) * 0.5f};
    }
    haveDash_ = true;
  }
  PushQuad(out_->glyphs, x, x + width, top, top - thickness, dashUv_, dashUv_, state_.current(), 0);
}

void Printer::EmitSymbol(const TextSymbol& sym, float x, float width, float height) {
  Color c = state_.current();
  if (s_.symbolStyle != SymbolStyle::Colored) c = {1, 1, 1, c.a};
  PushQuad(out_->symbols, x, x + width, lineTop_, lineTop_ - height, sym.uv0, sym.uv1, c, 0);
}

void Printer::Finish(float printedWidth) {
  // An unbounded region has no edge to align to, so the widest line stands in for it.
  const float box = s_.regionWidth < TextSettings::UNBOUNDED ? s_.regionWidth : printedWidth;
  const TextAlignment align = s_.alignment;
  for (size_t li = 0; li < lines_.size(); ++li) {
    const Line& line = lines_[li];
    const uint32_t first = line.firstPlaced;
    const uint32_t end = li + 1 < lines_.size() ? lines_[li + 1].firstPlaced : static_cast<uint32_t>(placed_.size());
    if (first >= end) continue;
    const float extra = box - line.width;
    // Spreads the spare width evenly between all items, not just at spaces. For 5 items, a box of
    // 100 and a width of 80, the gap is 5 and the shifts are 0, 5, 10, 15 and 20. Lines ended by a
    // line break or by the end of the text stay as they are.
    if (align == TextAlignment::Justified && line.wrapped && end - first >= 2 && extra > 0 &&
        line.width >= box * kJustifyMinFill) {
      const float gap = extra / static_cast<float>(end - first - 1);
      for (uint32_t k = first; k < end; ++k) {
        const float shift = gap * static_cast<float>(k - first);
        placed_[k].x += shift;
        if (!out_) continue;
        const bool lastPlaced = k + 1 == placed_.size();
        const uint32_t gEnd = lastPlaced ? uint32_t(out_->glyphs.size()) : placed_[k + 1].glyphVert;
        const uint32_t sEnd = lastPlaced ? uint32_t(out_->symbols.size()) : placed_[k + 1].symbolVert;
        for (uint32_t v = placed_[k].glyphVert; v < gEnd; ++v) out_->glyphs.verts[v].x += shift;
        for (uint32_t v = placed_[k].symbolVert; v < sEnd; ++v) out_->symbols.verts[v].x += shift;
      }
      continue;
    }
    float offset = 0;
    if (align == TextAlignment::Center) offset = std::round(extra * 0.5f);
    if (align == TextAlignment::Right) offset = std::round(extra);
    if (offset == 0) continue;
    for (uint32_t k = first; k < end; ++k) placed_[k].x += offset;
    if (!out_) continue;
    const bool toEnd = end == placed_.size();
    const uint32_t gEnd = toEnd ? uint32_t(out_->glyphs.size()) : placed_[end].glyphVert;
    const uint32_t sEnd = toEnd ? uint32_t(out_->symbols.size()) : placed_[end].symbolVert;
    for (uint32_t v = placed_[first].glyphVert; v < gEnd; ++v) out_->glyphs.verts[v].x += offset;
    for (uint32_t v = placed_[first].symbolVert; v < sEnd; ++v) out_->symbols.verts[v].x += offset;
  }

  if (!out_) return;
  // Link regions: one rectangle per line, from the first to the last
  // printed character of the link (spaces at either end left out).
  const Placed* open = nullptr;
  for (const Placed& p : placed_) {
    // Compares the view's address and length, not its characters, so a run ends wherever the view
    // changes, even between equal texts. A new line ends it as well.
    if (open && (p.url.data() != open->url.data() || p.url.size() != open->url.size() || p.line != open->line)) {
      open = nullptr;
    }
    // A space never opens or extends a rectangle, but one inside the link gets covered once the
    // next character widens it.
    if (p.url.empty() || p.space) continue;
    if (!open) {
      out_->urls.push_back({std::string(p.url), Rect{p.x, LineTop(p.line) - lineHeight_, p.advance, lineHeight_}});
      open = &p;
      continue;
    }
    Rect& r = out_->urls.back().rect;
    r.width = std::max(r.width, p.x + p.advance - r.x);
  }
}

}  // namespace

void TextLayout::Print(std::string_view text, const TextSettings& settings, TextOutput& out) {
  out.Clear();
  Printer printer(text, settings, &out);
  out.printedSize = printer.Run();
  out.lineCount = static_cast<int>(printer.lines().size());
  out.fitted = printer.fitted();
  // If the text did not fit, this is the byte offset where the laid out part ends: "ab", a line
  // break and "cd" limited to one line give 2.
  out.fittedBytes = printer.fitted() ? text.size() : printer.fittedBytes();
}

Vector2 TextLayout::CalculatePrintedSize(std::string_view text, const TextSettings& settings) {
  Printer printer(text, settings, nullptr);
  return printer.Run();
}

// Joins the byte ranges of the lines with line breaks, so markup tags survive and a space dropped
// at a wrap becomes a break. When it returns false, wrapped holds only the lines that fit. text
// must not be a view of wrapped, which is cleared first.
bool TextLayout::WrapText(std::string_view text, const TextSettings& settings, std::string& wrapped) {
  wrapped.clear();
  Printer printer(text, settings, nullptr);
  printer.Run();
  const auto& lines = printer.lines();
  for (size_t li = 0; li < lines.size(); ++li) {
    if (li > 0) wrapped.push_back('\n');
    const Line& line = lines[li];
    if (line.textEnd > line.textBegin) wrapped.append(text.substr(line.textBegin, line.textEnd - line.textBegin));
  }
  return printer.fitted();
}

}  // namespace tessera::engine
