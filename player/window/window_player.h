#pragma once
// WindowPlayer: puts an engine on screen. Opening it sizes the engine's
// Screen to the window, adds the window's font folders (window_fonts.h)
// and installs the drawing pass (RenderModel) with a
// FrameDrawer as the engine's draw callback, so every Engine::Step draws
// and presents a frame. PumpEvents, called before each Step, feeds the
// window's events to the engine's input (SdlInput) and follows resizes;
// F3 also turns the overlay's pages (the game still sees the key).
//
// Screenshots: CaptureFrame(n) keeps the pixels of the n-th frame (counting
// from 1), or of the last frame before the application was asked to quit,
// whichever comes first.
//
// Closing it puts the headless drawing pass back. Main thread only; the
// engine must outlive it.

#include <memory>
#include <optional>
#include <string>

#include "engine/render/image_codec.h"
#include "player/window/frame_drawer.h"
#include "player/window/screen_overlay.h"
#include "player/window/sdl_input.h"
#include "player/window/sdl_window.h"

namespace tessera::engine {
class Engine;
struct RenderFrame;
}  // namespace tessera::engine

namespace tessera::player {

class WindowPlayer {
 public:
  // Null with the reason in `error` when no window can be opened.
  static std::unique_ptr<WindowPlayer> Open(engine::Engine& engine, const WindowSettings& settings,
                                            std::string& error);
  ~WindowPlayer();
  WindowPlayer(const WindowPlayer&) = delete;
  WindowPlayer& operator=(const WindowPlayer&) = delete;

  void PumpEvents();

  // A new request drops the pixels kept before.
  void CaptureFrame(int frame) {
    captureFrame_ = frame;
    capture_.reset();
    captureError_.clear();
  }
  // Drawing passes so far (the frame numbers CaptureFrame counts).
  int frames() const { return frames_; }
  // Off: only the frame to capture is drawn (a screenshot of a headless
  // run, where nobody watches the other frames). On by default.
  void set_drawEveryFrame(bool on) { drawEveryFrame_ = on; }
  // The kept pixels (bottom row first), once taken.
  const std::optional<engine::DecodedImage>& capture() const { return capture_; }
  // Why the capture could not be taken, if it could not.
  const std::string& captureError() const { return captureError_; }

  int framesDrawn() const { return framesDrawn_; }
  const FrameDrawer& drawer() const { return drawer_; }
  // Drawn over every frame; F3 turns its pages (screen_overlay.h).
  ScreenOverlay& overlay() { return overlay_; }
  SdlWindow& window() { return *window_; }

 private:
  WindowPlayer(engine::Engine& engine, std::unique_ptr<SdlWindow> window);
  void OnDraw(const engine::RenderFrame& frame);
  void SyncScreen();

  engine::Engine& engine_;
  std::unique_ptr<SdlWindow> window_;
  FrameDrawer drawer_;
  SdlInput input_;
  ScreenOverlay overlay_;
  int frames_ = 0;       // drawing passes
  int framesDrawn_ = 0;  // of those, drawn in the window
  int captureFrame_ = 0;
  bool drawEveryFrame_ = true;
  std::optional<engine::DecodedImage> capture_;
  std::string captureError_;
};

}  // namespace tessera::player
