#pragma once
// SdlWindow: the player's SDL2 window and its 2D renderer. Works with any
// SDL video driver, including "dummy" (no display; pixels are still drawn
// and can be read back) and X11 under Xvfb. The renderer is SDL's choice
// unless SDL_RENDER_DRIVER names one. Main thread only; one per process
// (SDL's video subsystem is process-wide).

#include <memory>
#include <string>

struct SDL_Renderer;
struct SDL_Window;

namespace tessera::player {

struct WindowSettings {
  std::string title = "Tessera";
  int width = 1334;  // pixels
  int height = 750;
};

class SdlWindow {
 public:
  // Opens the window; null with the reason in `error` when SDL cannot.
  static std::unique_ptr<SdlWindow> Open(const WindowSettings& settings, std::string& error);
  ~SdlWindow();
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  // The drawing surface in pixels.
  int width() const;
  int height() const;
  void SetTitle(const std::string& title);

 private:
  SdlWindow() = default;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

}  // namespace tessera::player
