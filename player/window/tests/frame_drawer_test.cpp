// The window draws a small scene and its screenshot is checked by pixel
// regions: background, a coloured quad, a textured quad the right way up,
// a half-transparent quad blended over the background, world order by
// distance, the interface drawn above the world, Spine skeletons'
// region attachments as coloured quads and Live2D drawables as filled
// polygons.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/render/screen.h"
#include "engine/runtimes/live2d/live2d_model.h"
#include "engine/runtimes/spine/skeleton_animation.h"
#include "engine/ui/ui_camera.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_root.h"
#include "engine/ui/ui_texture.h"
#include "player/window/screenshot.h"
#include "player/window/tests/window_test_scene.h"
#include "player/window/window_player.h"
#include "presentation/live2d_handler.h"

namespace tessera::player::testing {
namespace {

namespace fs = std::filesystem;
using engine::Color;

class FrameDrawerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDummyVideoUnlessSet();
    std::string error;
    window = WindowPlayer::Open(engine, {.title = "frame drawer test", .width = kWidth, .height = kHeight}, error);
    ASSERT_NE(window, nullptr) << error;
    ASSERT_EQ(engine::Screen::width(), kWidth);
    ASSERT_EQ(engine::Screen::height(), kHeight);
  }
  void TearDown() override { window.reset(); }

  // Draws `frames` frames and returns the pixels of the last.
  engine::DecodedImage Shoot(int frames = 2) {
    window->CaptureFrame(frames);
    for (int i = 0; i < frames; ++i) {
      window->PumpEvents();
      engine.Step(1.0f / 60);
    }
    EXPECT_TRUE(window->capture().has_value()) << window->captureError();
    return window->capture().value_or(engine::DecodedImage{});
  }

  // An 8 x 8 point-sampled picture: bottom half green, top half yellow.
  static std::shared_ptr<engine::Texture2D> TwoRowTexture() {
    auto texture = std::make_shared<engine::Texture2D>(8, 8);
    texture->set_filterMode(engine::FilterMode::Point);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) texture->SetPixel(x, y, y < 4 ? Color{0, 1, 0, 1} : Color{1, 1, 0, 1});
    }
    texture->Apply();
    return texture;
  }

  engine::Engine engine;
  std::unique_ptr<WindowPlayer> window;
};

TEST_F(FrameDrawerTest, WorldQuadsWithColourTextureAndOpacity) {
  AddWorldCamera({0, 0, 1, 1});
  AddQuad("red", -60, 0, 10, 40, 40)->set_color({1, 0, 0, 1});
  AddQuad("picture", 0, 0, 10, 40, 40)->set_mainTexture(TwoRowTexture());
  AddQuad("ghost", 60, 0, 10, 40, 40)->SetColor("_ColorAlpha", {1, 1, 1, 0.5f});
  // Two overlapping quads: the nearer one is drawn last, over the farther.
  AddQuad("far", -60, 35, 30, 20, 20)->set_color({0, 0, 0, 1});
  AddQuad("near", -60, 35, 20, 10, 10)->set_color({0, 1, 1, 1});

  auto image = Shoot();
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  EXPECT_TRUE(RegionIs(image, 2, 2, 10, 10, {0, 0, 255}));        // background
  EXPECT_TRUE(RegionIs(image, 25, 35, 30, 30, {255, 0, 0}));      // red quad
  EXPECT_TRUE(RegionIs(image, 85, 33, 30, 14, {0, 255, 0}));      // picture, bottom row
  EXPECT_TRUE(RegionIs(image, 85, 53, 30, 14, {255, 255, 0}));    // picture, top row
  EXPECT_TRUE(RegionIs(image, 145, 35, 30, 30, {128, 128, 255}, 12));  // white at half opacity over blue
  EXPECT_TRUE(RegionIs(image, 37, 82, 6, 6, {0, 255, 255}));      // near over far
  EXPECT_TRUE(RegionIs(image, 31, 76, 3, 3, {0, 0, 0}));          // the far quad around it
  EXPECT_GE(window->drawer().lastFrame().batches, 5);
}

TEST_F(FrameDrawerTest, InterfaceIsDrawnAboveTheWorldAndFollowsWidgetAlpha) {
  AddWorldCamera({0, 0, 1, 1});
  AddQuad("red", 0, 0, 10, 120, 80)->set_color({1, 0, 0, 1});

  // An interface far off to the side, one unit per pixel, with its own camera drawn after the world's.
  auto* rootObject = engine::SceneObject::Create("UIRoot");
  rootObject->transform().set_position({5000, 0, 0});
  auto* root = rootObject->AddComponent<engine::UIRoot>();
  root->scalingStyle = engine::UIRoot::Scaling::Flexible;
  root->minimumHeight = 10;
  auto* camera = rootObject->AddComponent<engine::Camera>();
  camera->set_depth(1);
  camera->set_clearFlags(engine::CameraClearFlags::Depth);
  rootObject->AddComponent<engine::UICamera>();
  auto* panel = engine::SceneObject::Create("Panel", rootObject);
  panel->AddComponent<engine::UIPanel>();
  auto white = std::make_shared<engine::Texture2D>(1, 1);
  white->SetPixel(0, 0, Color::white());
  white->Apply();
  auto widget = [&](const char* name, float x, Color color) {
    auto* o = engine::SceneObject::Create(name, panel);
    o->transform().set_localPosition({x, 0, 0});
    auto* texture = o->AddComponent<engine::UITexture>();
    texture->set_mainTexture(white);
    texture->SetDimensions(30, 30);
    texture->set_color(color);
    return texture;
  };
  widget("solid", -30, {1, 0, 1, 1});
  widget("faint", 30, {1, 1, 1, 1})->set_alpha(0.5f);

  auto image = Shoot();
  EXPECT_TRUE(RegionIs(image, 45, 20, 10, 10, {255, 0, 0}));        // world quad outside the widgets
  EXPECT_TRUE(RegionIs(image, 60, 40, 20, 20, {255, 0, 255}));      // solid widget over it
  EXPECT_TRUE(RegionIs(image, 120, 40, 20, 20, {255, 128, 128}, 12));  // white at half alpha over red
  EXPECT_TRUE(RegionIs(image, 2, 2, 10, 10, {0, 0, 255}));          // background untouched by the second camera
}

// A skeleton at world (-50, 0): a red body on a bone turned a quarter 20
// units along x (40 long along the bone, so 40 high on screen), a blue eye
// on the root drawn after it, and a cape whose slot shows nothing.
TEST_F(FrameDrawerTest, SpineRegionAttachmentsAreDrawnAtTheirBones) {
  AddWorldCamera({0, 0, 1, 1});
  auto* object = engine::SceneObject::Create("Skeleton");
  object->transform().set_position({-50, 0, 10});
  auto* skeleton = object->AddComponent<engine::spine::SkeletonAnimation>();
  ASSERT_EQ(skeleton->InitializeFromJson(R"({
    "bones": [{"name": "root"}, {"name": "body", "parent": "root", "x": 20, "rotation": 90}],
    "slots": [{"name": "cape", "bone": "root"},
              {"name": "body", "bone": "body", "color": "ff0000ff", "attachment": "body"},
              {"name": "eye", "bone": "root", "attachment": "eye"}],
    "skins": [{"name": "default", "attachments": {
      "cape": {"cape": {"x": -20, "width": 10, "height": 10}},
      "body": {"body": {"width": 40, "height": 20}},
      "eye": {"eye": {"x": 20, "y": 10, "width": 6, "height": 6, "color": "0000ffff"}}}}]})"),
            "");

  auto image = Shoot();
  EXPECT_TRUE(RegionIs(image, 62, 32, 16, 16, {255, 0, 0}));   // the body's lower half
  EXPECT_TRUE(RegionIs(image, 62, 64, 16, 5, {255, 0, 0}));    // its top, above the eye
  EXPECT_TRUE(RegionIs(image, 68, 58, 4, 4, {0, 0, 255}));     // the eye over the body
  EXPECT_TRUE(RegionIs(image, 57, 30, 2, 40, {0, 0, 255}));    // background beside the body
  EXPECT_TRUE(RegionIs(image, 62, 72, 16, 4, {0, 0, 255}));    // and above it
  EXPECT_TRUE(RegionIs(image, 26, 46, 8, 8, {0, 0, 255}));     // no cape
}

// A character at world (40, 0) scaled (50, 60): its 100-wide canvas fills
// the object's local square, so canvas point (x, y) shows at screen pixel
// (x + 90, 110 - y). An L-shaped body (texture 0) with its notch at the
// canvas's top right, and an eye (texture 1) drawn after it, moved 10 to
// the right by its parameter.
TEST_F(FrameDrawerTest, Live2DDrawablesAreFilledOutlinesInDrawOrder) {
  AddWorldCamera({0, 0, 1, 1});
  const std::string file = R"({
    "Canvas": {"Width": 100, "Height": 120},
    "Parameters": [{"Id": "PARAM_EYE_X", "Min": 0, "Max": 1, "Default": 0}],
    "Drawables": [
      {"Id": "D_BODY", "Texture": 0, "Points": [10, 10, 50, 10, 50, 50, 90, 50, 90, 90, 10, 90]},
      {"Id": "D_EYE", "Texture": 1, "Points": [20, 60, 40, 60, 40, 80, 20, 80],
       "Deformers": [{"Parameter": "PARAM_EYE_X", "Points": [10, 0, 10, 0, 10, 0, 10, 0]}]}]})";
  auto model = engine::live2d::Live2DModel::Load({reinterpret_cast<const uint8_t*>(file.data()), file.size()});
  ASSERT_TRUE(model) << model.error();
  auto* object = engine::SceneObject::Create("Character");
  object->transform().set_position({40, 0, 10});
  object->transform().set_localScale({50, 60, 1});
  auto* character = object->AddComponent<Live2dHandler>();
  character->SetLive2dModel(model.value());
  model.value()->SetParamFloat("PARAM_EYE_X", 1);

  auto rgb = [](int texture) {
    const Color c = Live2DDrawableColor(texture);
    return Rgb{int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
  };
  ASSERT_NE(Live2DDrawableColor(0), Live2DDrawableColor(1));
  auto image = Shoot();
  EXPECT_TRUE(RegionIs(image, 110, 70, 20, 20, rgb(0)));        // the body's upper arm
  EXPECT_TRUE(RegionIs(image, 150, 30, 20, 20, rgb(0)));        // its lower right
  EXPECT_TRUE(RegionIs(image, 152, 62, 6, 6, {0, 0, 255}));     // its notch stays empty
  EXPECT_TRUE(RegionIs(image, 123, 33, 14, 14, rgb(1)));        // the moved eye over the body
  EXPECT_TRUE(RegionIs(image, 111, 33, 7, 14, rgb(0)));         // where the eye was at rest
  EXPECT_TRUE(RegionIs(image, 2, 2, 80, 96, {0, 0, 255}));      // background left of the canvas
}

TEST_F(FrameDrawerTest, ScreenshotIsAReadablePngOfTheRequestedFrame) {
  AddWorldCamera({0, 0, 0, 1});
  auto quad = AddQuad("quad", 0, 0, 10, 200, 100);
  // Frame 1 green, frame 2 white, frame 3 red: the capture of frame 2 is white.
  window->CaptureFrame(2);
  for (Color c : {Color{0, 1, 0, 1}, Color{1, 1, 1, 1}, Color{1, 0, 0, 1}}) {
    quad->set_color(c);
    window->PumpEvents();
    engine.Step(1.0f / 60);
  }
  ASSERT_TRUE(window->capture().has_value()) << window->captureError();
  EXPECT_EQ(window->framesDrawn(), 3);

  const fs::path file = fs::temp_directory_path() / ("tessera-window-shot-" + std::to_string(::getpid()) + ".png");
  std::string error;
  ASSERT_TRUE(WritePng(file.string(), *window->capture(), error)) << error;
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  fs::remove(file);
  auto decoded = engine::DecodeImage(bytes);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.image.width, kWidth);
  EXPECT_TRUE(RegionIs(decoded.image, 0, 0, kWidth, kHeight, {255, 255, 255}));

  EXPECT_FALSE(WritePng((fs::temp_directory_path() / "no-such-folder" / "x.png").string(), *window->capture(), error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

}  // namespace
}  // namespace tessera::player::testing
