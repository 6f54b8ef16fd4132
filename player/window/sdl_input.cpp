/*
 * Translates SDL events one at a time into calls on the engine's input. BeginPump must run before
 * a frame's events: it delivers the releases kept back by the last pump and forgets which buttons
 * were pressed in it. Handle then records each mouse press in a bit mask, and a release that finds
 * its bit set is queued instead of injected. The left button also drives touch finger 0, and
 * `fingerDown_` carries that state across pumps.
 */
#include "player/window/sdl_input.h"

#include <SDL.h>

#include <utility>

#include "engine/app/application.h"

namespace tessera::player {

using engine::KeyCode;

KeyCode KeyCodeFromSdl(int sdlKey) {
  // Letters, digits and the ASCII control keys share their codes.
  if ((sdlKey >= SDLK_a && sdlKey <= SDLK_z) || (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)) {
    return static_cast<KeyCode>(sdlKey);
  }
  // SDL numbers F1 to F12 consecutively, so the offset carries over: SDLK_F5 becomes KeyCode::F1 +
  // 4.
  if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) {
    return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sdlKey - SDLK_F1));
  }
  switch (sdlKey) {
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RCTRL: return KeyCode::RightControl;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RALT: return KeyCode::RightAlt;
    case SDLK_LALT: return KeyCode::LeftAlt;
    default: return KeyCode::None;
  }
}

// The half moves a point to the middle of its pixel before scaling, and y is flipped. With height
// 750 and scale 1, window (0, 0) becomes (0.5, 749.5).
engine::Vector2 SdlInput::ToScreen(int x, int y, int screenHeight, float pixelScale) const {
  // Pixel centres: the top window row is the highest screen row.
  return {(static_cast<float>(x) + 0.5f) * pixelScale,
          static_cast<float>(screenHeight) - (static_cast<float>(y) + 0.5f) * pixelScale};
}

void SdlInput::BeginPump(engine::Input& input) {
  pressedThisPump_ = 0;
  // The exchange empties the queue before the loop runs, so each kept release is injected once.
  for (const Release& r : std::exchange(deferred_, {})) InjectRelease(input, r);
}

// The move comes first so that the button goes up at the place where it was released, even when
// this runs a pump later.
void SdlInput::InjectRelease(engine::Input& input, const Release& release) {
  input.InjectMouseMove(release.position);
  input.InjectMouseButton(release.button, false);
  if (release.button == 0) input.InjectTouchEnd(0, release.position);
}

void SdlInput::Handle(const SDL_Event& event, engine::Input& input, engine::Application& application,
                      int screenHeight, float pixelScale) {
  switch (event.type) {
    case SDL_QUIT:
      application.Quit();
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (event.key.repeat) break;
      KeyCode key = KeyCodeFromSdl(event.key.keysym.sym);
      if (key == KeyCode::None) break;
      if (event.type == SDL_KEYDOWN) {
        input.InjectKeyDown(key);
      } else {
        input.InjectKeyUp(key);
      }
      break;
    }
    case SDL_MOUSEMOTION: {
      auto p = ToScreen(event.motion.x, event.motion.y, screenHeight, pixelScale);
      input.InjectMouseMove(p);
      if (fingerDown_) input.InjectTouchMove(0, p);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
      int button = -1;
      if (event.button.button == SDL_BUTTON_LEFT) button = 0;
      if (event.button.button == SDL_BUTTON_RIGHT) button = 1;
      if (event.button.button == SDL_BUTTON_MIDDLE) button = 2;
      if (button < 0) break;
      auto p = ToScreen(event.button.x, event.button.y, screenHeight, pixelScale);
      const unsigned bit = 1u << button;
      if (!pressed) {
        if (button == 0) fingerDown_ = false;
        // The bit is set only if this button went down in the same pump. A release in a later pump
        // goes through at once.
        if (pressedThisPump_ & bit) {
          deferred_.push_back({button, p});
        } else {
          InjectRelease(input, {button, p});
        }
        break;
      }
      pressedThisPump_ |= bit;
      input.InjectMouseMove(p);
      input.InjectMouseButton(button, true);
      // A repeated press without a release between sets the button again but begins no second
      // touch.
      if (button == 0 && !fingerDown_) {
        fingerDown_ = true;
        input.InjectTouchBegin(0, p);
      }
      break;
    }
    case SDL_MOUSEWHEEL:
      input.InjectScroll(event.wheel.preciseY);
      break;
    default:
      break;
  }
}

}  // namespace tessera::player
