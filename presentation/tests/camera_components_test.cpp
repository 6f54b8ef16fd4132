/*
 * Tests the components that turn objects or manage cameras, with LookRotation as the shared
 * arithmetic. Rotations are compared by the directions they give to the axes, since q and -q are
 * the same rotation and comparing components could fail on equal turns. The component tests build
 * a small scene and, where the work is done per frame, step the engine before looking at it.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "presentation/attach_camera_handler.h"
#include "presentation/face_to_camera.h"
#include "presentation/look_at.h"

namespace tessera {
namespace {

using engine::Camera;
using engine::CameraClearFlags;
using engine::Quaternion;
using engine::SceneObject;
using engine::Vector3;

void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}

TEST(LookRotationTest, TurnsForwardAndUpOntoTheGivenDirections) {
  // Each pair is a forward and an up direction. They cover no turn, a quarter turn, a half turn,
  // looking straight down, a forward that is not of unit length, and the degenerate pair.
  const Vector3 cases[][2] = {
      {{0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}},
      {{0, -1, 0}, {0, 0, 1}}, {{1, 2, 3}, {0, 1, 0}}, {{0, 1, 0}, {0, 1, 0}},  // up along forward
  };
  for (const auto& c : cases) {
    const Quaternion q = LookRotation(c[0], c[1]);
    ExpectNear(q * Vector3{0, 0, 1}, c[0].Normalized());
    const Vector3 up = q * Vector3{0, 1, 0};
    // The resulting up must stand at right angles to forward even where the up given does not, as
    // with (1, 2, 3) and (0, 1, 0).
    EXPECT_NEAR(Vector3::Dot(up, c[0].Normalized()), 0, 1e-4);
    // With parallel inputs the cross product is zero and the given up says nothing about roll, so
    // its side is not checked.
    if (Vector3::Cross(c[0], c[1]).SqrMagnitude() > 0) {
      EXPECT_GT(Vector3::Dot(up, c[1]), 0);
    }
  }
  // The engine's own Euler rotation agrees.
  const Quaternion yaw = Quaternion::Euler({0, 90, 0});
  // The checks above would accept some roll, as an up within 90 degrees of the given one passes.
  // Comparing the x axis fixes it: a yaw of 90 takes z to (1, 0, 0) and x to (0, 0, -1).
  ExpectNear(LookRotation(yaw * Vector3{0, 0, 1}) * Vector3{1, 0, 0}, yaw * Vector3{1, 0, 0});
}

TEST(FaceToCameraTest, FacesTheCameraEveryFrameOrSwitchesOffWithoutOne) {
  engine::Engine engine;
  // This one is stepped before a camera exists, so it has to switch itself off.
  auto* lonely = SceneObject::Create("lonely")->AddComponent<FaceToCamera>();
  engine.Step(0.1f);
  EXPECT_FALSE(lonely->enabled());

  auto* cameraObject = SceneObject::Create("Main Camera");
  cameraObject->AddComponent<Camera>();
  cameraObject->transform().set_eulerAngles({30, 45, 0});
  auto* sign = SceneObject::Create("sign")->AddComponent<FaceToCamera>();
  auto* back = SceneObject::Create("back")->AddComponent<FaceToCamera>();
  back->reverseFace = true;
  engine.Step(0.1f);
  const Quaternion view = cameraObject->transform().rotation();
  ExpectNear(sign->transform().rotation() * Vector3{0, 0, 1}, view * Vector3{0, 0, 1});
  ExpectNear(sign->transform().rotation() * Vector3{0, 1, 0}, view * Vector3{0, 1, 0});
  // With reverseFace the object's forward is the camera's backward direction.
  ExpectNear(back->transform().rotation() * Vector3{0, 0, 1}, view * Vector3{0, 0, -1});
  // Turning the camera after the first step shows that the facing is renewed: a yaw of -90 takes
  // forward to (-1, 0, 0).
  cameraObject->transform().set_eulerAngles({0, -90, 0});
  engine.Step(0.1f);
  ExpectNear(sign->transform().rotation() * Vector3{0, 0, 1}, {-1, 0, 0});
}

TEST(AttachCameraHandlerTest, NewCamerasStackByDepthAndTheLowestDrawsTheBackground) {
  engine::Engine engine;
  auto* object = SceneObject::Create("Main Camera");
  auto* main = object->AddComponent<Camera>();
  main->set_depth(0);
  main->set_fieldOfView(50);
  // SolidColor on the main camera is the setting to watch, as it has to pass to whichever camera
  // becomes the lowest.
  main->set_clearFlags(CameraClearFlags::SolidColor);
  auto* handler = object->AddComponent<AttachCameraHandler>();

  Camera* front = handler->NewAttachCamera(1 << 5, 2);
  EXPECT_EQ(front->sceneObject()->name(), "attachCamera1");
  EXPECT_EQ(front->sceneObject()->parent(), object);
  EXPECT_EQ(front->cullingMask(), 1 << 5);
  EXPECT_FLOAT_EQ(front->fieldOfView(), 50);  // copied from the main camera
  // A camera above another clears depth alone, because clearing colour would wipe out what was
  // drawn below it.
  EXPECT_EQ(front->clearFlags(), CameraClearFlags::Depth);
  EXPECT_EQ(handler->bgCamera.get(), main);

  Camera* behind = handler->NewAttachCamera(1 << 6, -1);  // below the main camera
  EXPECT_EQ(behind->sceneObject()->name(), "attachCamera2");
  // Depth -1 lies below the main camera's 0, so the background role moves: the new camera takes
  // over SolidColor and the main camera drops to Depth.
  EXPECT_EQ(handler->bgCamera.get(), behind);
  EXPECT_EQ(behind->clearFlags(), CameraClearFlags::SolidColor);
  EXPECT_EQ(main->clearFlags(), CameraClearFlags::Depth);

  // The colour goes to the current background camera, which is now the attached one and no longer
  // the main camera.
  handler->SetBackgroudColor({0.5f, 0, 0, 1});
  EXPECT_EQ(behind->backgroundColor(), (engine::Color{0.5f, 0, 0, 1}));
  EXPECT_EQ(handler->GetBackgroundColor(), (engine::Color{0.5f, 0, 0, 1}));
  handler->SetFieldOfView(30);
  handler->SetRect({0, 0, 0.5f, 1});
  handler->SetEnabled(false);
  for (Camera* c : {front, behind}) {
    EXPECT_FLOAT_EQ(c->fieldOfView(), 30);
    EXPECT_EQ(c->rect(), (engine::Rect{0, 0, 0.5f, 1}));
    EXPECT_FALSE(c->enabled());
  }
  EXPECT_FLOAT_EQ(main->fieldOfView(), 50);  // the main camera is left alone
  EXPECT_TRUE(main->enabled());

  // This object has no camera to copy settings from, so attaching one must throw.
  auto* bare = SceneObject::Create("bare")->AddComponent<AttachCameraHandler>();
  EXPECT_THROW(bare->NewAttachCamera(1, 1), std::runtime_error);
}

}  // namespace
}  // namespace tessera
