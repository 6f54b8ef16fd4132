#pragma once
// ScreenOverlay: pages of text the window draws over the game's frame, in
// its top-left corner: white lines on a dark, see-through box, laid out by
// the engine's text layout with the window's TrueType font (without it, the
// fixed-metrics face's blocks). F3 in the window (WindowPlayer) shows the
// first page, then each next one, then hides the overlay again. Whoever
// owns the window fills the pages (SetLines); the overlay's drawing is not
// part of the frame's figures (FrameDrawer::lastFrame). Main thread only.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/text/text_layout.h"
#include "engine/ui/ui_geometry.h"

namespace tessera::engine {
class Texture;
}

namespace tessera::player {

class FrameDrawer;

class ScreenOverlay {
 public:
  static constexpr int FONT_SIZE = 14;
  static constexpr float MARGIN = 8;   // from the window's corner to the box, pixels
  static constexpr float PADDING = 6;  // from the box's sides to the text

  // No pages until the owner says how many there are; F3 then does nothing.
  void set_pageCount(int count) {
    pages_.resize(static_cast<std::size_t>(std::max(count, 0)));
    if (shown_ > count) shown_ = 0;
  }
  // Hidden, then page 1, 2, ... and hidden again.
  void NextPage() { shown_ = (shown_ + 1) % (static_cast<int>(pages_.size()) + 1); }
  // The page shown (1-based); 0 while hidden.
  int page() const { return shown_; }
  int pageCount() const { return static_cast<int>(pages_.size()); }

  void SetLines(int page, std::vector<std::string> lines);
  const std::vector<std::string>& lines(int page) const { return pages_.at(static_cast<std::size_t>(page - 1)); }

  // Draws the shown page on a surface `surfaceWidth` pixels wide.
  void Draw(FrameDrawer& drawer, int surfaceWidth);
  // The box of the last page drawn, in surface pixels from the top-left
  // (x, y, width, height); empty while hidden.
  const engine::Rect& box() const { return box_; }

 private:
  void Layout(int surfaceWidth);

  std::vector<std::vector<std::string>> pages_;
  int shown_ = 0;
  int laidOutPage_ = 0;
  int laidOutWidth_ = 0;
  int fontRebuilds_ = 0;
  bool changed_ = true;
  engine::TextOutput text_;
  engine::UIGeometry background_;
  std::shared_ptr<engine::Texture> glyphPicture_;
  engine::Rect box_;
};

}  // namespace tessera::player
