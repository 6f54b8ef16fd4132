#pragma once
// The drawing surface: its size in pixels and density. The headless player
// keeps a fixed size (1280 x 720 unless set); the window sets it from the
// real surface. Screen positions are pixels from the bottom-left corner.
// Main thread only; resets with the engine.

namespace tessera::engine {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

class Screen {
 public:
  static int width();
  static int height();
  static float dpi();
  static void SetResolution(int width, int height);
  static void set_dpi(float dpi);
  static ScreenOrientation orientation();
  static void set_orientation(ScreenOrientation o);
  // -1: never sleep; otherwise seconds.
  static int sleepTimeout();
  static void set_sleepTimeout(int seconds);
};

}  // namespace tessera::engine
