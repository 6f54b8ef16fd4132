// SDL events become the engine's input: window pixels turn into screen
// pixels from the bottom-left, the left button drives finger 0, a click
// inside one frame still lasts a frame, keys map to key codes, and closing
// the window quits.

#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/app/application.h"
#include "engine/engine.h"
#include "player/window/sdl_input.h"

namespace tessera::player {
namespace {

using engine::KeyCode;
using engine::TouchPhase;

// The event starts zeroed, so fields a test doesn't set read as 0. It is handed straight to
// SdlInput and never passes through SDL's own queue.
SDL_Event Button(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event Motion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  return e;
}

SDL_Event Key(bool down, SDL_Keycode key, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.sym = key;
  // SDL sends a held key as further key-down events with a non-zero repeat, so this flag is all
  // that tells them from a first press.
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

class SdlInputTest : public ::testing::Test {
 protected:
  // One frame: the pump, its events, then the engine's step.
  void Frame(std::initializer_list<SDL_Event> events) {
    // The order matters: the pump opens before its events, and the step runs after them, so each
    // check after Frame() reads the state that the step left behind. An empty list still makes a
    // full frame.
    input.BeginPump(engine.input());
    for (const SDL_Event& e : events) input.Handle(e, engine.input(), engine.application(), kHeight, scale);
    engine.Step(1.0f / 60);
  }
  static constexpr int kHeight = 100;
  float scale = 1;
  engine::Engine engine;
  SdlInput input;
};

TEST_F(SdlInputTest, LeftButtonDrivesTheMouseAndFingerZero) {
  Frame({Motion(10, 0), Button(true, 10, 0)});
  const auto& in = engine.input();
  // A position is the centre of its pixel: x is 10 + 0.5, and y is 100 - (0 + 0.5) = 99.5.
  EXPECT_EQ(in.mousePosition(), (engine::Vector2{10.5f, 99.5f}));  // top window row: top of the screen
  EXPECT_TRUE(in.GetMouseButtonDown(0));
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);

  Frame({Motion(30, 49)});
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Moved);
  // Window row 49 gives 100 - 49.5 = 50.5.
  EXPECT_EQ(in.GetTouch(0).position, (engine::Vector2{30.5f, 50.5f}));

  Frame({Button(false, 30, 49)});
  EXPECT_TRUE(in.GetMouseButtonUp(0));
  // A lifted finger is still counted in the frame that reports Ended.
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);

  // The right button is the mouse's only: no finger.
  Frame({Button(true, 5, 5, SDL_BUTTON_RIGHT)});
  EXPECT_TRUE(in.GetMouseButton(1));
  EXPECT_EQ(in.touchCount(), 0);
}

TEST_F(SdlInputTest, AClickBetweenTwoFramesLastsOneFrame) {
  const auto& in = engine.input();
  // Press and release arrive in the same pump, yet this frame must show only the start of the
  // touch, or code that looks once a frame would miss the click.
  Frame({Button(true, 20, 20), Button(false, 20, 20)});
  EXPECT_TRUE(in.GetMouseButtonDown(0));
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
  // No event comes in here: the release reported now is the one held over from the frame before.
  Frame({});
  EXPECT_TRUE(in.GetMouseButtonUp(0));
  ASSERT_EQ(in.touchCount(), 1);
  EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
}

TEST_F(SdlInputTest, HighDensityWindowsScaleToSurfacePixels) {
  scale = 2;
  Frame({Motion(10, 10)});
  // The half-pixel is added before scaling: (10 + 0.5) * 2 = 21, then 100 - 21 = 79. The height is
  // therefore in surface pixels, not window units.
  EXPECT_EQ(engine.input().mousePosition(), (engine::Vector2{21, 79}));
}

TEST_F(SdlInputTest, KeysMapAndRepeatsAreIgnored) {
  // Two SDL keys may share one engine key, as both Enter keys do, and a key without a counterpart
  // gives None.
  struct Case {
    SDL_Keycode sdl;
    KeyCode key;
  } cases[] = {{SDLK_a, KeyCode::A},         {SDLK_7, KeyCode::Alpha7},    {SDLK_F5, KeyCode::F5},
               {SDLK_RETURN, KeyCode::Return}, {SDLK_KP_ENTER, KeyCode::Return}, {SDLK_LEFT, KeyCode::LeftArrow},
               {SDLK_ESCAPE, KeyCode::Escape}, {SDLK_LSHIFT, KeyCode::LeftShift}, {SDLK_CAPSLOCK, KeyCode::None}};
  for (const Case& c : cases) EXPECT_EQ(KeyCodeFromSdl(c.sdl), c.key) << c.sdl;

  const auto& in = engine.input();
  Frame({Key(true, SDLK_SPACE)});
  EXPECT_TRUE(in.GetKeyDown(KeyCode::Space));
  // The repeat must neither report a second press nor end the hold.
  Frame({Key(true, SDLK_SPACE, /*repeat=*/true)});
  EXPECT_FALSE(in.GetKeyDown(KeyCode::Space));
  EXPECT_TRUE(in.GetKey(KeyCode::Space));
  Frame({Key(false, SDLK_SPACE)});
  EXPECT_TRUE(in.GetKeyUp(KeyCode::Space));
}

TEST_F(SdlInputTest, ClosingTheWindowQuits) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // Checked beforehand, so that the request seen below can only come from the event.
  EXPECT_FALSE(engine.application().quitRequested());
  Frame({quit});
  EXPECT_TRUE(engine.application().quitRequested());
}

}  // namespace
}  // namespace tessera::player
