#pragma once
// Taps given on the command line (tessera-player --tap FRAME:X,Y), so a
// headless run can press the game's buttons: the finger (and the left mouse
// button) goes down at X,Y before frame FRAME is stepped and lifts before
// the next one, a click the interface sees as a person's. X and Y are
// screen pixels from the top-left, as in the window; frames count from 1.

#include <optional>
#include <string>
#include <vector>

namespace tessera::engine {
class Input;
}

namespace tessera::player {

struct Tap {
  int frame = 0;
  float x = 0, y = 0;
};

// "FRAME:X,Y", or nullopt when the text is not one.
std::optional<Tap> ParseTap(const std::string& text);

class ScriptedTaps {
 public:
  explicit ScriptedTaps(std::vector<Tap> taps) : taps_(std::move(taps)) {}
  // Called before frame `frame` is stepped, on a screen `screenHeight` high.
  void BeforeFrame(int frame, int screenHeight, engine::Input& input) const;

 private:
  std::vector<Tap> taps_;
};

}  // namespace tessera::player
