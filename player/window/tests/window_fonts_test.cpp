// The window's TrueType fonts: where they are looked for, that the launch
// screen's built-in views all name the font the window looks for, and that
// Chinese text drawn with it shows glyphs rather than blocks.

#include "player/window/window_fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/log/engine_log.h"
#include "engine/ui/text/true_type_font.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_root.h"
#include "player/window/tests/window_test_scene.h"
#include "player/window/window_player.h"
#include "testing/log_capture.h"

namespace tessera::player::testing {
namespace {

namespace fs = std::filesystem;

TEST(WindowFontsTest, FoldersComeFromTheEnvironmentOrTheBuildSetting) {
  struct Case {
    const char* environment;
    std::vector<std::string> folders;
  } cases[] = {
      {"/a:/b/c", {"/a", "/b/c"}},
      {"::/a:", {"/a"}},  // empty parts are left out
      {"", {}},           // set but empty: no folders, not the default
  };
  for (const Case& c : cases) EXPECT_EQ(FontFolders(c.environment), c.folders) << c.environment;
  EXPECT_FALSE(FontFolders(nullptr).empty());
}

TEST(WindowFontsTest, EveryLabelOfTheBuiltInViewsNamesTheLaunchFont) {
  const fs::path folder = fs::path(TESSERA_SOURCE_DIR) / "boot/launcher/builtin/Resources/Built-inAssets";
  int labels = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    size_t count = 0, named = 0;
    for (size_t at = text.find("\"UILabel\""); at != std::string::npos; at = text.find("\"UILabel\"", at + 1)) ++count;
    const std::string font = "\"trueTypeFont\": \"" + std::string(LAUNCHER_FONT) + "\"";
    for (size_t at = text.find(font); at != std::string::npos; at = text.find(font, at + 1)) ++named;
    EXPECT_EQ(named, count) << entry.path();
    labels += int(count);
  }
  EXPECT_GT(labels, 0);
}

TEST(WindowFontsTest, WithoutTheFontTheWindowSaysWhatToInstall) {
  engine::Engine engine;
  setenv("TESSERA_FONT_FOLDERS", "/nonexistent-font-folder", 1);
  tessera::testing::LogCapture log;
  EXPECT_FALSE(AddWindowFontFolders());
  unsetenv("TESSERA_FONT_FOLDERS");
  EXPECT_TRUE(log.Contains("fonts-wqy-microhei")) << ::testing::PrintToString(log.Messages());
  EXPECT_EQ(engine::TrueTypeFont::Find(LAUNCHER_FONT), nullptr);
}

// "确定" in the launch font on a 200 x 100 window, one interface unit per
// pixel: light strokes that fill well under half of the box they span (the
// blocks drawn without a font fill nearly all of theirs).
TEST(WindowFontsTest, ChineseTextDrawsAsGlyphs) {
  UseDummyVideoUnlessSet();
  engine::Engine engine;
  std::string error;
  auto window = WindowPlayer::Open(engine, {.title = "fonts test", .width = kWidth, .height = kHeight}, error);
  ASSERT_NE(window, nullptr) << error;
  auto font = engine::TrueTypeFont::Find(LAUNCHER_FONT);
  if (!font) GTEST_SKIP() << LAUNCHER_FONT << " is not installed (scripts/install-deps)";

  auto* rootObject = engine::SceneObject::Create("UIRoot");
  auto* root = rootObject->AddComponent<engine::UIRoot>();
  root->scalingStyle = engine::UIRoot::Scaling::Flexible;
  root->minimumHeight = 10;
  auto* camera = rootObject->AddComponent<engine::Camera>();
  camera->set_clearFlags(engine::CameraClearFlags::SolidColor);
  camera->set_backgroundColor({0, 0, 0, 1});
  rootObject->AddComponent<engine::UICamera>();
  auto* panel = engine::SceneObject::Create("Panel", rootObject);
  panel->AddComponent<engine::UIPanel>();
  auto* label = engine::SceneObject::Create("Label", panel)->AddComponent<engine::UILabel>();
  label->set_trueTypeFont(font);
  label->set_fontSize(32);
  label->SetDimensions(120, 40);
  label->set_text("确定");

  window->CaptureFrame(3);
  for (int i = 0; i < 3; ++i) {
    window->PumpEvents();
    engine.Step(1.0f / 60);
  }
  ASSERT_TRUE(window->capture().has_value()) << window->captureError();
  const auto& image = *window->capture();
  int left = kWidth, right = -1, bottom = kHeight, top = -1, light = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (PixelAt(image, x, y).r < 160) continue;
      ++light;
      left = std::min(left, x), right = std::max(right, x);
      bottom = std::min(bottom, y), top = std::max(top, y);
    }
  }
  ASSERT_GT(light, 50) << "no text drawn";
  EXPECT_GE(right - left, 40);  // two glyphs side by side
  const double filled = double(light) / double((right - left + 1) * (top - bottom + 1));
  EXPECT_LT(filled, 0.5) << "blocks, not glyphs";
}

}  // namespace
}  // namespace tessera::player::testing
