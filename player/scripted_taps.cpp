/*
 * Parses taps and replays them as mouse and touch input together, pressing on one frame and
 * releasing on the next.
 */
#include "player/scripted_taps.h"

#include <cstdio>

#include "engine/input/input.h"

namespace tessera::player {

std::optional<Tap> ParseTap(const std::string& text) {
  Tap tap;
  char colon = 0, comma = 0, rest = 0;
  // The sixth conversion catches trailing text: "5:10,20z" gives 6 and "5:10" gives 3, so both are
  // refused.
  if (std::sscanf(text.c_str(), "%d%c%f%c%f%c", &tap.frame, &colon, &tap.x, &comma, &tap.y, &rest) != 5) {
    return std::nullopt;
  }
  if (colon != ':' || comma != ',' || tap.frame < 1 || tap.x < 0 || tap.y < 0) return std::nullopt;
  return tap;
}

// On a screen 750 high, y 0 becomes 749.5, the middle of the top row.
void ScriptedTaps::BeforeFrame(int frame, int screenHeight, engine::Input& input) const {
  for (const Tap& tap : taps_) {
    // Pixel centres, bottom-up as the engine counts screen rows.
    const engine::Vector2 at{tap.x + 0.5f, static_cast<float>(screenHeight) - (tap.y + 0.5f)};
    if (frame == tap.frame) {
      input.InjectMouseMove(at);
      input.InjectMouseButton(0, true);
      input.InjectTouchBegin(0, at);
    } else if (frame == tap.frame + 1) {
      input.InjectMouseMove(at);
      input.InjectMouseButton(0, false);
      input.InjectTouchEnd(0, at);
    }
  }
}

}  // namespace tessera::player
