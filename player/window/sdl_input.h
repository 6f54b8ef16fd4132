#pragma once
// SdlInput: turns SDL events into the engine's input. The mouse feeds the
// engine's mouse (position, buttons 0 left / 1 right / 2 middle, wheel) and,
// while the left button is held, touch finger 0 (began on press, moved on
// motion, ended on release), so scripts written for phones work with a
// mouse. Keys map to KeyCodes (held keys repeat nothing). Closing the window
// asks the application to quit. Window pixels (origin top-left) become
// screen pixels (origin bottom-left).
//
// A button pressed and released between two frames would show the engine
// neither a held button nor a began touch, so such a release is kept back
// to the next pump: every press lasts at least one frame. Main thread only.

#include <vector>

#include "engine/input/input.h"

union SDL_Event;

namespace tessera::engine {
class Application;
}

namespace tessera::player {

// The engine key for an SDL key code (SDL_Keycode); None for keys the engine lacks.
engine::KeyCode KeyCodeFromSdl(int sdlKey);

class SdlInput {
 public:
  // Call once per frame before handling that frame's events.
  void BeginPump(engine::Input& input);
  // `screenHeight` is the drawing surface's height in pixels, `pixelScale`
  // the surface pixels per window coordinate (above 1 on high-density screens).
  void Handle(const SDL_Event& event, engine::Input& input, engine::Application& application, int screenHeight,
              float pixelScale = 1);

 private:
  engine::Vector2 ToScreen(int x, int y, int screenHeight, float pixelScale) const;
  struct Release {
    int button;
    engine::Vector2 position;
  };
  void InjectRelease(engine::Input& input, const Release& release);

  bool fingerDown_ = false;
  unsigned pressedThisPump_ = 0;  // bit per mouse button
  std::vector<Release> deferred_;
};

}  // namespace tessera::player
