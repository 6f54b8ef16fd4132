/*
 * Checks the camera's conversions between world, viewport and screen, its view volume and layer
 * mask, and how the main camera is chosen. The fixture owns a fresh Engine for each test, and
 * MakeCamera puts a Camera on a new scene object. Tests that depend on pixels set the screen size
 * first, because the aspect comes from it. In the expected viewport and screen points, z is the
 * distance in front of the camera.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/layer.h"
#include "engine/render/screen.h"

namespace tessera::engine {
namespace {

void ExpectNear(Vector3 want, Vector3 got, float tolerance = 1e-3f) {
  EXPECT_NEAR(want.x, got.x, tolerance);
  EXPECT_NEAR(want.y, got.y, tolerance);
  EXPECT_NEAR(want.z, got.z, tolerance);
}

class CameraTest : public ::testing::Test {
 protected:
  Camera* MakeCamera(std::string name, Vector3 position) {
    auto* obj = SceneObject::Create(std::move(name));
    obj->transform().set_position(position);
    return obj->AddComponent<Camera>();
  }
  Engine engine;
};

TEST_F(CameraTest, OrthographicConversionsRoundTrip) {
  Screen::SetResolution(1280, 720);
  Camera* cam = MakeCamera("MainCamera", {0, 0, -10});
  cam->set_orthographic(true);
  cam->set_orthographicSize(5);
  // An orthographic size of 5 is half the view's height, so half the width is 5 * 1280 / 720,
  // about 8.89. The point (halfWidth, 5) must then land on the top-right corner, viewport (1, 1).
  const float halfWidth = 5.0f * 1280 / 720;
  ExpectNear({0.5f, 0.5f, 10}, cam->WorldToViewportPoint({0, 0, 0}));
  ExpectNear({1, 1, 10}, cam->WorldToViewportPoint({halfWidth, 5, 0}));
  ExpectNear({1280, 720, 10}, cam->WorldToScreenPoint({halfWidth, 5, 0}), 0.05f);
  ExpectNear({3, -2, 0}, cam->ScreenToWorldPoint(cam->WorldToScreenPoint({3, -2, 0})));
  Ray ray = cam->ScreenPointToRay({640, 360, 0});
  ExpectNear({0, 0, 1}, ray.direction);
  // The ray begins 0.3 in front of the camera, at z = -9.7, and not at the camera's own position.
  ExpectNear({0, 0, -10 + 0.3f}, ray.origin);
}

TEST_F(CameraTest, PerspectiveFollowsRotationAndViewport) {
  Screen::SetResolution(1000, 1000);
  Camera* cam = MakeCamera("cam", {0, 0, 0});
  cam->set_fieldOfView(90);
  // At 90 degrees half the view's height equals the distance, so (0, 1, 1) and (0, 2, 2) both lie
  // on the top edge and differ only in depth.
  ExpectNear({0.5f, 1, 1}, cam->WorldToViewportPoint({0, 1, 1}));
  ExpectNear({0.5f, 1, 2}, cam->WorldToViewportPoint({0, 2, 2}));
  ExpectNear({1.5f, -0.5f, 4}, cam->ViewportToWorldPoint(cam->WorldToViewportPoint({1.5f, -0.5f, 4})));

  // A quarter turn about y makes the camera look along +x, which puts the point at x = 10 in the
  // centre at depth 10.
  cam->transform().set_eulerAngles({0, 90, 0});
  Vector3 v = cam->WorldToViewportPoint({10, 0, 0});
  ExpectNear({0.5f, 0.5f, 10}, v);

  cam->transform().set_eulerAngles({0, 0, 0});
  // The right half of a 1000 x 1000 screen begins at pixel 500 and is 500 wide, so the aspect is
  // 0.5 and the view's centre is at x = 500 + 250 = 750.
  cam->set_rect({0.5f, 0, 0.5f, 1});
  EXPECT_EQ((Rect{500, 0, 500, 1000}), cam->pixelRect());
  EXPECT_FLOAT_EQ(0.5f, cam->aspect());
  ExpectNear({750, 500, 1}, cam->WorldToScreenPoint({0, 0, 1}));
  ExpectNear({0.5f, 0.5f, 3}, cam->ScreenToViewportPoint({750, 500, 3}));
}

TEST_F(CameraTest, ViewVolumeAndLayers) {
  Camera* cam = MakeCamera("cam", {0, 0, 0});
  cam->set_farClipPlane(100);
  EXPECT_TRUE(cam->IsInView({{0, 0, 10}, {1, 1, 1}}));
  EXPECT_FALSE(cam->IsInView({{0, 0, -10}, {1, 1, 1}})) << "behind";
  EXPECT_FALSE(cam->IsInView({{0, 0, 200}, {1, 1, 1}})) << "beyond far";
  EXPECT_FALSE(cam->IsInView({{100, 0, 10}, {1, 1, 1}})) << "right of the view";
  // Extents of 60 around z = 50 reach from -10 to 110, beyond the camera and the far plane at
  // once, and the box must still count as in view.
  EXPECT_TRUE(cam->IsInView({{0, 0, 50}, {0, 0, 60}})) << "straddling";

  auto* obj = SceneObject::Create("thing");
  EXPECT_EQ(0, GetLayer(*obj));
  SetLayer(*obj, LayerMask::NameToLayer("UI"));
  EXPECT_EQ(5, GetLayer(*obj));
  cam->set_cullingMask(LayerMask::EVERYTHING & ~LayerMask::GetMask({"UI"}));
  EXPECT_FALSE(cam->CanSeeLayer(GetLayer(*obj)));
  EXPECT_TRUE(cam->CanSeeLayer(0));
  EXPECT_EQ(-1, LayerMask::NameToLayer("Nope"));
}

TEST_F(CameraTest, MainAndAllCameras) {
  Camera* ui = MakeCamera("UICamera", {});
  ui->set_depth(5);
  Camera* world = MakeCamera("Main Camera", {});
  world->set_depth(-1);
  // Neither camera has been marked as main, so the one on the object named "Main Camera" is
  // expected. The list below runs from low depth to high: -1, then 5.
  EXPECT_EQ(world, Camera::main());
  EXPECT_EQ((std::vector<Camera*>{world, ui}), Camera::allCameras());
  world->set_enabled(false);
  EXPECT_EQ(nullptr, Camera::main());
  ui->set_isMainCamera(true);
  EXPECT_EQ(ui, Camera::main());
  SceneObject::Destroy(ui->sceneObject());
  // The destroyed camera is looked for after a step. The other one is still disabled, so the list
  // has to be empty although that object lives on.
  engine.Step(0.016f);
  EXPECT_TRUE(Camera::allCameras().empty());

  Camera* copy = MakeCamera("copy", {});
  world->set_orthographic(true);
  world->set_cullingMask(7);
  copy->CopyFrom(*world);
  EXPECT_TRUE(copy->orthographic());
  EXPECT_EQ(7, copy->cullingMask());
}

}  // namespace
}  // namespace tessera::engine
