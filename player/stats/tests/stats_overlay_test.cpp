// The window's F3 overlay, drawn by a real window over a frame of a real
// script host: the frame statistics page, the leak census page, hidden again.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "boot/lua_host/lua_main.h"
#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "player/stats/frame_report.h"
#include "player/window/tests/window_test_scene.h"
#include "player/window/window_player.h"

namespace tessera::player::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kWindowWidth = 480;
constexpr int kWindowHeight = 320;
// Green 0.7 is about 178 of 255: above the 150 asked of the plain frame, and well above the 90 the
// darkened box must stay under.
const engine::Color kBackground{0.2f, 0.7f, 0.3f, 1};

struct Rgb {
  int r, g, b;
};

Rgb PixelAt(const engine::DecodedImage& image, int x, int yFromTop) {
  // Rows are stored bottom-up, four bytes a pixel: in a 480 by 320 image, (12, 12) from the top is
  // row 307, which starts at byte 4 * (307 * 480 + 12) = 589488.
  const std::size_t at = 4 * (static_cast<std::size_t>(image.height - 1 - yFromTop) * image.width + x);
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

// Runs a small script package that keeps a destroyed object reachable through a callback, so the
// census has something known to list.
class StatsOverlayTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes running side by side apart; a folder
  // left under the same id is cleared first.
  StatsOverlayTest() : scripts(fs::temp_directory_path() / ("tessera-overlay-" + std::to_string(::getpid()))) {
    fs::remove_all(scripts);
    fs::create_directories(scripts / "game");
    // A panel long gone whose orientation callback is still registered.
    std::ofstream(scripts / "game" / "panel.lua") << R"(
      return function()
        local panel = {root = engine.SceneObject.New("Settings")}
        ScreenResizeManager.Instance:SetOnOrientationChangedCallback(function()
          panel.root:SetActive(true)
        end)
        engine.Object.Destroy(panel.root)
      end)";
    std::ofstream(scripts / "main.lua") << R"(
      return {start = function() require("game.panel")() end})";
  }
  ~StatsOverlayTest() override {
    // The report points at the window and the window was opened on the engine, so they are torn
    // down in that order, users first.
    report.reset();
    window.reset();
    eng.reset();
    fs::remove_all(scripts);
  }

  void SetUp() override {
    // Comes before the window is opened, since SDL picks its video driver when video starts.
    UseDummyVideoUnlessSet();
    eng = std::make_unique<engine::Engine>(engine::EngineConfig{});
    // Set before the LuaMain component is added, so the host has its folder by the time it starts.
    LuaMain::SetScriptFolder(scripts.string());
    auto* root = engine::SceneObject::Create("GameRoot");
    root->DontDestroyOnLoad();
    root->AddComponent<LuaMain>();
    AddWorldCamera(kBackground);
    std::string error;
    window = WindowPlayer::Open(*eng, {.title = "overlay test", .width = kWindowWidth, .height = kWindowHeight}, error);
    ASSERT_NE(window, nullptr) << error;
    report = std::make_unique<FrameReport>(false, window.get());
  }

  // A key press and release as the window system delivers them.
  void PressF3() {
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event event{};
      event.type = type;
      event.key.windowID = SDL_GetWindowID(window->window().window());
      event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      event.key.keysym.scancode = SDL_SCANCODE_F3;
      event.key.keysym.sym = SDLK_F3;
      // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
      // negative value on error. The events wait in the queue until the next Frame pumps them.
      ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
  }

  // One frame as the player runs it; returns its pixels.
  engine::DecodedImage Frame() {
    // The capture is requested by number before the frame runs, so frames must go up by one for
    // every step. Events are pumped before BeforeStep, which lets a queued F3 change the page that
    // this very frame fills and draws.
    window->CaptureFrame(++frames);
    window->PumpEvents();
    report->BeforeStep();
    eng->Step(1 / 60.0f);
    // No wall time is passed; the second that refreshes the page is counted in game time.
    report->AfterStep({}, 1 / 60.0f);
    EXPECT_TRUE(window->capture().has_value()) << window->captureError();
    return window->capture().value_or(engine::DecodedImage{});
  }

  // The overlay's box: darkened background in its padding, bright text within.
  static void ExpectBox(const engine::DecodedImage& image, const engine::Rect& box) {
    ASSERT_GT(box.width, 40);
    ASSERT_GT(box.height, 20);
    const Rgb corner = PixelAt(image, static_cast<int>(box.x) + 2, static_cast<int>(box.y) + 2);
    EXPECT_LT(corner.g, 90) << "the box darkens the frame beneath";
    int brightest = 0;
    for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y) {
      for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
        const Rgb p = PixelAt(image, x, y);
        // Taking the smallest channel makes only near-white score high: the plain background,
        // about (51, 178, 77), scores 51 despite its bright green.
        brightest = std::max(brightest, std::min({p.r, p.g, p.b}));
      }
    }
    EXPECT_GT(brightest, 200) << "white text on the box";
  }

  fs::path scripts;
  std::unique_ptr<engine::Engine> eng;
  std::unique_ptr<WindowPlayer> window;
  std::unique_ptr<FrameReport> report;
  int frames = 0;
};

TEST_F(StatsOverlayTest, F3ShowsTheFrameStatisticsThenTheLeakCensusThenHidesTheOverlay) {
  const engine::Rect overlayArea{ScreenOverlay::MARGIN, ScreenOverlay::MARGIN, 60, 24};
  auto plain = Frame();
  const Rgb before = PixelAt(plain, 12, 12);
  EXPECT_GT(before.g, 150) << "the frame's own background";

  PressF3();
  auto shown = Frame();
  EXPECT_EQ(window->overlay().page(), FrameReport::STATS_PAGE);
  ExpectBox(shown, window->overlay().box());

  // Once a second of figures is in, the page shows them.
  for (int i = 0; i < 60; ++i) Frame();
  const auto& statsPage = window->overlay().lines(FrameReport::STATS_PAGE);
  // Stops the test here if the page still holds only its title and the gathering line, as the
  // checks below index into it.
  ASSERT_GE(statsPage.size(), 3u);
  EXPECT_TRUE(statsPage[1].starts_with("frame ") && statsPage[1].find("(slowest ") != std::string::npos)
      << statsPage[1];
  EXPECT_TRUE(std::any_of(statsPage.begin(), statsPage.end(), [](const auto& l) { return l.starts_with("lua "); }));

  PressF3();
  auto census = Frame();
  EXPECT_EQ(window->overlay().page(), FrameReport::CENSUS_PAGE);
  ExpectBox(census, window->overlay().box());
  const auto& censusPage = window->overlay().lines(FrameReport::CENSUS_PAGE);
  const std::string held = "ScreenResizeManager SetOnOrientationChangedCallback → game/panel.lua:4";
  EXPECT_NE(std::find(censusPage.begin(), censusPage.end(), "  " + held), censusPage.end());
  // The path goes on from the held function to the panel table it captured and that table's root,
  // the destroyed object.
  EXPECT_NE(std::find(censusPage.begin(), censusPage.end(), "  SceneObject at " + held + "<panel>.root"),
            censusPage.end());

  // The overlay has two pages, so the third press goes back to page 0, which shows nothing.
  PressF3();
  auto hidden = Frame();
  EXPECT_EQ(window->overlay().page(), 0);
  const Rgb after = PixelAt(hidden, static_cast<int>(overlayArea.x) + 2, static_cast<int>(overlayArea.y) + 2);
  EXPECT_EQ(after.g, before.g) << "the overlay is gone";
}

}  // namespace
}  // namespace tessera::player::testing
