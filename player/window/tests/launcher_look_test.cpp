// The launch screen and its dialog as the window draws them from the
// package's built-in templates: the question lies inside the dialog's
// panel, starting at its left edge and wrapped above the framed buttons;
// the download bar fills as far as the progress it is given.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "boot/launcher/built_in_dialogue_view_controller.h"
#include "boot/launcher/game_launcher_view_controller.h"
#include "boot/launcher/launch_scene.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_root.h"
#include "ui/lan_manager.h"
#include "player/window/tests/window_test_scene.h"
#include "player/window/window_player.h"

namespace tessera::player::testing {
namespace {

// Renders the launch screen in a real window and checks it by colour. The fixture opens a window
// on an engine and puts the launcher view under a UI root; a test then changes the view, takes a
// frame with Shoot, and passes the image to Where, which boxes the pixels a predicate accepts. The
// checks compare those boxes, so they depend on the template's colours staying distinct. Rows
// count upwards from the bottom, so "above" means a larger y.
constexpr int kScreenWidth = 1334;
constexpr int kScreenHeight = 750;

// The pixels' bounding box, in screen pixels from the bottom-left; empty
// when no pixel matched.
struct Box {
  // Starts inverted so that the first Add sets all four edges. Both ends are inclusive, hence the
  // + 1 in width and height; check empty() before asking for either, as the inverted limits would
  // overflow int.
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  int count = 0;
  void Add(int x, int y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    ++count;
  }
  bool empty() const { return count == 0; }
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
  bool Contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

bool Near(Rgb p, Rgb want, int tolerance) {
  return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
         std::abs(p.b - want.b) <= tolerance;
}

// Covers stray and scattered matches alike: holes do not matter, but a single matching pixel far
// away stretches the box.
template <class Match>
Box Where(const engine::DecodedImage& image, Match match) {
  Box box;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (match(x, y, PixelAt(image, x, y))) box.Add(x, y);
    }
  }
  return box;
}

// The gold frame (212, 176, 107) fails on blue and the button face on all three channels, so text
// is told apart from both.
bool Light(Rgb p) { return p.r > 170 && p.g > 170 && p.b > 170; }

void ExpectTheQuestionInsideThePanel(const engine::DecodedImage& image);

class LauncherLook : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDummyVideoUnlessSet();
    LaunchScene::Register(engine);
    std::string error;
    window = WindowPlayer::Open(engine, {.title = "launcher look", .width = kScreenWidth, .height = kScreenHeight},
                                error);
    ASSERT_NE(window, nullptr) << error;
    auto* root = engine::SceneObject::Create("GameLauncher");
    root->AddComponent<engine::UIRoot>();
    root->AddComponent<engine::UICamera>();
    auto* camera = root->AddComponent<engine::Camera>();
    camera->set_clearFlags(engine::CameraClearFlags::SolidColor);
    // Black is more than any tolerance used here away from the panel, face, frame, fill and track
    // colours, so the background does not join a box.
    camera->set_backgroundColor({0, 0, 0, 1});
    ASSERT_NE(GameLauncherViewController::OpenView("1.0"), nullptr);
  }
  // The player's destructor still uses the engine, so the window has to go first.
  void TearDown() override { window.reset(); }

  engine::DecodedImage Shoot() {
    // Asks for the second frame from now and then steps twice: with 4 frames counted, frame 6 is
    // captured. This relies on one drawn frame per step.
    window->CaptureFrame(window->frames() + 2);
    for (int i = 0; i < 2; ++i) {
      window->PumpEvents();
      engine.Step(1.0f / 60);
    }
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(window->capture().has_value()) << window->captureError();
    return window->capture().value_or(engine::DecodedImage{});
  }

  engine::Engine engine{{.packageFolder = std::string(TESSERA_SOURCE_DIR) + "/boot/launcher/builtin"}};
  std::unique_ptr<WindowPlayer> window;
};

// In Chinese and in the longer English translation alike.
TEST_F(LauncherLook, TheQuestionLiesInsideThePanelFromItsLeftEdgeAboveTheFramedButtons) {
  LanManager::Init();
  for (const char* language : {"cn", "en"}) {
    SCOPED_TRACE(language);
    // Set before the view is opened, so that it is built under this language.
    engine.prefs().SetString(std::string(LanManager::LAN_PREF_KEY), language);
    BuiltInDialogueViewController::OpenView(
        "是否现在下载大约300m游戏资源？立即开玩，资源会在后台下载，游戏速度会变慢。", [] {}, [] {}, DialogPivot::Left,
        "现在下载", "立即开玩");
    ExpectTheQuestionInsideThePanel(Shoot());
  }
}

void ExpectTheQuestionInsideThePanel(const engine::DecodedImage& image) {
  ASSERT_EQ(image.width, kScreenWidth);

  const Rgb panelColour{28, 33, 48}, frameColour{212, 176, 107}, faceColour{61, 84, 128};
  // Text and buttons punch holes in the panel colour, but the box still reaches the panel's outer
  // edges.
  const Box panel = Where(image, [&](int, int, Rgb p) { return Near(p, panelColour, 4); });
  ASSERT_FALSE(panel.empty()) << "the dialog draws on a panel";
  // Converts template units to screen pixels: a panel 800 pixels wide gives 1.25, so the 60-unit
  // limit below becomes 75 pixels.
  const float scale = float(panel.width()) / 640.0f;  // the template's panel is 640 wide
  EXPECT_NEAR(float(panel.height()) / float(panel.width()), 320.0f / 640.0f, 0.02f);
  // The frame around the panel: its colour just outside each side.
  const int mid = (panel.y0 + panel.y1) / 2, centre = (panel.x0 + panel.x1) / 2;
  for (auto [x, y] :
       {std::pair{panel.x0 - 2, mid}, {panel.x1 + 2, mid}, {centre, panel.y0 - 2}, {centre, panel.y1 + 2}}) {
    EXPECT_TRUE(Near(PixelAt(image, x, y), frameColour, 6)) << "frame at " << x << "," << y;
  }
  // Two framed buttons: faces inside gold frames, in the panel's lower part.
  const Box faces = Where(image, [&](int, int, Rgb p) { return Near(p, faceColour, 4); });
  ASSERT_FALSE(faces.empty()) << "button faces";
  EXPECT_TRUE(panel.Contains(faces.x0, faces.y0) && panel.Contains(faces.x1, faces.y1));
  EXPECT_TRUE(Near(PixelAt(image, faces.x0 - 1, (faces.y0 + faces.y1) / 2), frameColour, 6)) << "button frame";

  // Every light pixel (the text) lies inside the panel.
  const Box text = Where(image, [](int, int, Rgb p) { return Light(p); });
  ASSERT_GT(text.count, 50) << "the question and the button labels are drawn";
  EXPECT_TRUE(panel.Contains(text.x0, text.y0) && panel.Contains(text.x1, text.y1))
      << "text box " << text.x0 << "," << text.y0 << "-" << text.x1 << "," << text.y1 << " panel " << panel.x0 << ","
      << panel.y0 << "-" << panel.x1 << "," << panel.y1;
  // The question: above the buttons, from near the panel's left edge (its
  // margin is 40 of 640), wrapped onto more than one line.
  const Box question = Where(image, [&](int, int y, Rgb p) { return y > faces.y1 + 2 && Light(p); });
  ASSERT_FALSE(question.empty());
  EXPECT_LT(question.x0 - panel.x0, int(60 * scale)) << "left-aligned from the panel's left edge";
  // Together with the line above, this brackets the 40-unit margin between 30 and 60 units.
  EXPECT_GE(question.x0 - panel.x0, int(30 * scale));
  EXPECT_LE(question.x1, panel.x1 - int(30 * scale)) << "wrapped inside the panel";
  EXPECT_GT(question.height(), int(40 * scale)) << "two lines at least";
}

TEST_F(LauncherLook, TheDownloadBarFillsAsFarAsTheProgress) {
  const Rgb fillColour{92, 199, 117}, trackColour{20, 23, 33};
  EXPECT_TRUE(Where(Shoot(), [&](int, int, Rgb p) { return Near(p, fillColour, 6); }).empty())
      << "no bar before a download";
  for (float progress : {0.0f, 0.25f, 0.6f, 1.0f}) {
    GameLauncherViewController::ShowProgress(progress);
    const auto image = Shoot();
    const Box fill = Where(image, [&](int, int, Rgb p) { return Near(p, fillColour, 6); });
    const Box track = Where(image, [&](int, int, Rgb p) { return Near(p, trackColour, 6); });
    // Fill and track together give the bar's full width however it is split: 100 filled pixels of
    // 400 show 0.25, and the 0.01 tolerance then allows about 4 pixels.
    const Box bar = Where(image, [&](int, int, Rgb p) { return Near(p, fillColour, 6) || Near(p, trackColour, 6); });
    ASSERT_FALSE(bar.empty()) << progress;
    // At progress 0 no fill is expected, and an empty box has no usable width.
    const float shown = fill.empty() ? 0.0f : float(fill.width()) / float(bar.width());
    EXPECT_NEAR(shown, progress, 0.01f) << progress;
    if (!fill.empty()) {
      EXPECT_EQ(fill.x0, bar.x0) << "fills from the left";
    }
    // At 1 the fill may cover the whole track, so finding no track colour is accepted there.
    if (progress < 1) {
      EXPECT_FALSE(track.empty()) << progress;
    }
  }
  // A negative progress is expected to take away the track as well as the fill.
  GameLauncherViewController::ShowProgress(-1);
  EXPECT_TRUE(Where(Shoot(), [&](int, int, Rgb p) { return Near(p, fillColour, 6) || Near(p, trackColour, 6); })
                  .empty())
      << "hidden again";
}

}  // namespace
}  // namespace tessera::player::testing
