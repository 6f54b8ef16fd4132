/*
 * Ties an SDL window to the engine: events pumped from SDL become engine input, and frames the
 * engine renders come back through OnDraw to be drawn, optionally captured, and presented. The
 * window's size is copied to the engine's Screen at the start and on each size change.
 */
#include "player/window/window_player.h"

#include <SDL.h>

#include "engine/engine.h"
#include "engine/render/render_model.h"
#include "engine/render/screen.h"
#include "player/window/screenshot.h"
#include "player/window/window_fonts.h"

namespace tessera::player {

std::unique_ptr<WindowPlayer> WindowPlayer::Open(engine::Engine& engine, const WindowSettings& settings,
                                                 std::string& error) {
  auto window = SdlWindow::Open(settings, error);
  if (!window) return nullptr;
  return std::unique_ptr<WindowPlayer>(new WindowPlayer(engine, std::move(window)));
}

WindowPlayer::WindowPlayer(engine::Engine& engine, std::unique_ptr<SdlWindow> window)
    : engine_(engine), window_(std::move(window)), drawer_(window_->renderer()) {
  SyncScreen();
  AddWindowFontFolders();
  engine::RenderModel::Install(engine_, [this](const engine::RenderFrame& frame) { OnDraw(frame); });
}

// Replaces the callback that captured this; the engine must still be alive here.
WindowPlayer::~WindowPlayer() { engine::RenderModel::Install(engine_); }

void WindowPlayer::SyncScreen() {
  const int w = window_->width(), h = window_->height();
  // A zero size is ignored, so Screen keeps its last usable one.
  if (w > 0 && h > 0 && (w != engine::Screen::width() || h != engine::Screen::height())) {
    engine::Screen::SetResolution(w, h);
  }
}

void WindowPlayer::PumpEvents() {
  input_.BeginPump(engine_.input());
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(window_->window(), &windowWidth, &windowHeight);
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
      SDL_GetWindowSize(window_->window(), &windowWidth, &windowHeight);
      SyncScreen();
    }
    // Key repeats are ignored, so holding F3 turns one page; the event still reaches the input
    // below.
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F3 && event.key.repeat == 0) overlay_.NextPage();
    // Worked out per event, since a resize earlier in the queue changes it: 2668 over 1334 gives
    // 2.
    const float scale = windowWidth > 0 ? static_cast<float>(window_->width()) / static_cast<float>(windowWidth) : 1.0f;
    input_.Handle(event, engine_.input(), engine_.application(), window_->height(), scale);
  }
}

void WindowPlayer::OnDraw(const engine::RenderFrame& frame) {
  ++frames_;
  // Quitting before the requested frame captures the current one instead.
  const bool wanted = captureFrame_ > 0 && !capture_ && captureError_.empty() &&
                      (frames_ == captureFrame_ || engine_.application().quitRequested());
  // Skipped frames still count in frames_, which capture numbers refer to.
  if (!drawEveryFrame_ && !wanted) return;
  drawer_.Draw(frame);
  overlay_.Draw(drawer_, window_->width());
  ++framesDrawn_;
  // Read before presenting, as SDL does not keep the back buffer's contents afterwards.
  if (wanted) capture_ = ReadPixels(window_->renderer(), captureError_);
  SDL_RenderPresent(window_->renderer());
}

}  // namespace tessera::player
