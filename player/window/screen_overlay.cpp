/*
 * Stores text lines per page and turns the shown page into glyph and background geometry in
 * surface pixels. Draw reuses that geometry from frame to frame and calls Layout again only when
 * its checks find a difference in text, page, width or font.
 */
#include "player/window/screen_overlay.h"

#include "engine/ui/text/fixed_metrics_font.h"
#include "engine/ui/text/true_type_font.h"
#include "player/window/frame_drawer.h"
#include "player/window/window_fonts.h"

namespace tessera::player {
namespace {

const engine::Color kBoxColor{0.05f, 0.05f, 0.08f, 0.78f};

}  // namespace

void ScreenOverlay::SetLines(int page, std::vector<std::string> lines) {
  if (page < 1 || page > pageCount()) return;
  auto& kept = pages_[static_cast<std::size_t>(page - 1)];
  // Setting equal text again returns before changed_ is touched, so repeated updates cost no new
  // layout.
  if (kept == lines) return;
  kept = std::move(lines);
  if (page == shown_) changed_ = true;
}

// Needs shown_ to be at least 1, since it indexes shown_ - 1; Draw returns early while hidden.
void ScreenOverlay::Layout(int surfaceWidth) {
  std::string text;
  for (const auto& line : pages_[static_cast<std::size_t>(shown_ - 1)]) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  auto font = engine::TrueTypeFont::Find(LAUNCHER_FONT);
  engine::TextSettings settings;
  settings.face = font ? static_cast<engine::TextFace*>(font.get()) : &engine::FixedMetricsFont::Shared();
  settings.fontSize = FONT_SIZE;
  settings.encoding = false;  // paths and script text are shown as they are
  // An 800 pixel surface leaves 800 - 2 * (8 + 6) = 772 for text; the floor of 1 keeps the width
  // positive on tiny surfaces.
  settings.regionWidth = std::max(1.0f, static_cast<float>(surfaceWidth) - 2 * (MARGIN + PADDING));
  engine::TextLayout::Print(text, settings, text_);
  glyphPicture_ = font ? font->texture() : nullptr;
  fontRebuilds_ = font ? font->rebuildCount() : 0;

  // Layout coordinates run up from the text's top-left corner; the surface's down from its own.
  const float left = MARGIN + PADDING, top = MARGIN + PADDING;
  // With left and top both 14, a vertex at (0, -10) lands at (14, 24).
  for (auto& v : text_.glyphs.verts) v = {left + v.x, top - v.y, 0};
  box_ = {MARGIN, MARGIN, text_.printedSize.x + 2 * PADDING, text_.printedSize.y + 2 * PADDING};
  background_.Clear();
  background_.AddQuad({box_.x, box_.y + box_.height}, {box_.x + box_.width, box_.y}, {}, {}, kBoxColor);
  laidOutPage_ = shown_;
  laidOutWidth_ = surfaceWidth;
  changed_ = false;
}

void ScreenOverlay::Draw(FrameDrawer& drawer, int surfaceWidth) {
  if (shown_ == 0) {
    box_ = {};
    return;
  }
  auto font = engine::TrueTypeFont::Find(LAUNCHER_FONT);
  // A font whose glyph picture was rebuilt since has moved the glyphs.
  const bool rebuilt = font && font->rebuildCount() != fontRebuilds_;
  if (changed_ || rebuilt || laidOutPage_ != shown_ || laidOutWidth_ != surfaceWidth) Layout(surfaceWidth);
  // The box goes first because the glyphs are blended over it.
  drawer.DrawScreenGeometry(background_, nullptr);
  drawer.DrawScreenGeometry(text_.glyphs, glyphPicture_);
}

}  // namespace tessera::player
