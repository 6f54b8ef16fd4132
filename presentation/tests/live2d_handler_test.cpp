/*
 * Checks the Live2D components from loading text assets to drawing, using a resource world built
 * in memory from sample files. SetUp writes the bundles, connects the asset manager to them and
 * puts a Live2dHandler in the scene; tests then load a model through it, show it, and drive frames
 * with Step and drawing with RenderModel::Draw. The fixture's handler is itself a user of the
 * shared Live2D runtime, so user counts include it. A derived fixture covers SimpleModel, and the
 * last test builds characters and effects from a scene template.
 */
#include "presentation/live2d_handler.h"
#include "presentation/simple_model.h"
#include "presentation/anim_effect.h"
#include "presentation/presentation_components.h"
#include "presentation/spine_handler.h"
#include "engine/bundle/scene_template.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "assets/tests/asset_world.h"
#include "engine/render/render_model.h"
#include "engine/runtimes/live2d/live2d.h"
#include "engine/runtimes/live2d/tests/live2d_fixture.h"
#include "testing/log_capture.h"

namespace tessera {
namespace {

using engine::SceneObject;
using engine::Vector3;
using engine::live2d::Live2D;
using engine::live2d::Live2DModel;
using engine::live2d::testing::SampleBytes;

// Reads a file relative to the source tree in binary mode, so the bytes arrive unchanged. A file
// that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> SourceBytes(const std::string& path) {
  std::ifstream in(std::string(TESSERA_SOURCE_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The world and state are declared before the engine because the engine's settings and the asset
// manager's link come from them.
class Live2dHandlerTest : public ::testing::Test {
 protected:
  // Order matters here: all bundles are added before MakeState, the engine exists before any scene
  // object, and component types are registered before a template is instantiated.
  void SetUp() override {
    engine::BundleWriter girl("config/girl");
    girl.AddAsset("girl", "girl.txt", "text", SampleBytes("girl.model.json"));
    world.AddBundle(girl, "config/girl");
    engine::BundleWriter nod("config/nod");
    nod.AddAsset("nod", "nod.txt", "text", SampleBytes("nod.motion3.json"));
    world.AddBundle(nod, "config/nod");
    engine::BundleWriter broken("config/broken");
    // Valid JSON whose Canvas is a number, so parsing succeeds and the failure comes from the
    // model reader.
    broken.AddAsset("broken", "broken.txt", "text", testing::Bytes("{\"Canvas\": 3}"));
    world.AddBundle(broken, "config/broken");
    engine::BundleWriter slime("spine/slime");
    slime.AddAsset("slime", "slime.json", "text", SourceBytes("samples/spine/Spine/slime.json"));
    world.AddBundle(slime, "spine/slime");
    // These references are spliced into the template text without quotes of their own, so they
    // have to be complete JSON values.
    const std::string text = engine::testing::RefJson("config/girl", "girl", "text");
    const std::string json = engine::testing::RefJson("spine/slime", "slime", "text");
    engine::BundleWriter box("ui/characters");
    box.AddAsset("characters", "Characters.prefab", "template", testing::Bytes(R"({"name": "Characters", "children": [
      {"name": "slime", "components": [
         {"type": "SkeletonAnimation", "properties": {"skeletonJson": )" + json + R"(, "animationName": "idle", "loop": true}},
         {"type": "SpineHandler", "properties": {"eventID": 12}},
         {"type": "AnimEffect", "properties": {"animName": "burst", "paths": ["a", "b"], "gameObjects": [{"$object": "girl"}]}}]},
      {"name": "girl", "components": [
         {"type": "SimpleModel", "properties": {"mocFile": )" + text + R"(, "path": "Config/nod.txt"}}]}]})"));
    // The template refers to assets in these two bundles, so they are listed as its dependencies.
    // The motion is named only by path and is not listed.
    world.AddBundle(box, "ui/characters", {"config/girl", "spine/slime"});
    state = world.MakeState();
    engine = std::make_unique<engine::Engine>(world.EngineSettings());
    AssetManager::CreateInstance();
    AssetManager::Instance()->SetUpdateLink(state.get());
    handler = SceneObject::Create("girl")->AddComponent<Live2dHandler>();
    RegisterPresentationComponents(engine->components());
  }
  // Destroys the engine while the log capture, state and world are still alive. Left to the
  // members' own order, the log would go first.
  void TearDown() override { engine.reset(); }

  // Builds a new model with each call, which lets a test replace one model with another from the
  // same asset.
  std::shared_ptr<Live2DModel> Model() { return handler->LoadModel("Config/girl.txt"); }

  testing::AssetWorld world{testing::Placement::DataFolder};
  std::unique_ptr<FixedResourceState> state;
  std::unique_ptr<engine::Engine> engine;
  // Not owned here: the scene holds the component, so the pointer must not be used once its object
  // has been destroyed.
  Live2dHandler* handler = nullptr;
  tessera::testing::LogCapture log;
};

TEST_F(Live2dHandlerTest, LoadersBuildRuntimeObjectsFromTextAssets) {
  auto model = Model();
  ASSERT_TRUE(model);
  EXPECT_FLOAT_EQ(model->GetCanvasWidth(), 1000);
  auto motion = handler->LoadMotion("Config/nod.txt");
  EXPECT_FLOAT_EQ(motion->duration(), 2);
  EXPECT_TRUE(handler->LoadPhysics("Config/nod.txt"));
  EXPECT_EQ(handler->live2DModel, nullptr);  // loading shows nothing
  try {
    // FAIL catches the case where nothing is thrown. The catch block then checks that the reader's
    // own reason is still part of the message.
    handler->LoadModel("Config/broken.txt");
    FAIL() << "a broken model loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Live2D model: no Canvas"), std::string::npos) << e.what();
  }
  EXPECT_THROW(handler->LoadMotion("Config/none.txt"), std::runtime_error);
}

TEST_F(Live2dHandlerTest, ShowingAModelMapsTheCanvasOntoTheObjectAndTouchesBack) {
  auto* cameraObject = SceneObject::Create("Main Camera");
  cameraObject->transform().set_position({0, 0, -10});
  auto* camera = cameraObject->AddComponent<engine::Camera>();
  camera->set_orthographic(true);
  camera->set_orthographicSize(2);
  EXPECT_EQ(handler->TouchToModelPoint(10, 10), (engine::Vector2{0, 0}));  // no camera yet
  handler->set_camera(camera);

  auto model = Model();
  handler->SetLive2dModel(model);
  struct Case {
    Vector3 local;
    engine::Vector2 canvas;
  };
  // The canvas of 1000 by 1200 fills local -1 to 1 on both axes, with y pointing down: x is canvas
  // x / 500 - 1 and y is 1 - canvas y / 600. Canvas (1000, 1200) therefore lands on (1, -1).
  const Case cases[] = {{{0, 0, 0}, {500, 600}}, {{-1, 1, 0}, {0, 0}}, {{1, -1, 0}, {1000, 1200}}};
  for (const Case& c : cases) {
    EXPECT_EQ(handler->matrix.MultiplyPoint({c.canvas.x, c.canvas.y, 0}).x, c.local.x);
    // The handler still sits at the origin, so a local point can be used as a world point. Going
    // to the screen and back has to return the canvas point within half a unit.
    const Vector3 screen = camera->WorldToScreenPoint(c.local);
    const engine::Vector2 canvas = handler->TouchToModelPoint(screen.x, screen.y);
    EXPECT_NEAR(canvas.x, c.canvas.x, 0.5f);
    EXPECT_NEAR(canvas.y, c.canvas.y, 0.5f);
  }
  // The matrix is computed when shown: moving the object moves the model only when shown again.
  handler->transform().set_position({3, 0, 0});
  // The x translation is the object's x minus 1: still -1 from the origin, then 2 once the model
  // is shown again at x = 3.
  EXPECT_FLOAT_EQ(model->GetMatrix().m[0][3], -1);
  handler->SetLive2dModel(model);  // the same model: kept, matrix renewed
  EXPECT_FALSE(model->released());
  EXPECT_FLOAT_EQ(model->GetMatrix().m[0][3], 2);

  auto texture = std::make_shared<engine::Texture>(2, 2);
  model->SetTexture(0, texture);
  handler->SetLive2dModel(Model());  // replacing releases the old one and its textures
  EXPECT_TRUE(model->released());
  EXPECT_TRUE(texture->IsDestroyed());
  handler->SetLive2dModel(nullptr);
  EXPECT_EQ(handler->live2DModel, nullptr);
}

TEST_F(Live2dHandlerTest, PartBoundsReachBackToTheCanvas) {
  // Without a model the result is zero and nothing is logged, as the single log entry expected at
  // the end confirms.
  EXPECT_EQ(handler->GetAABBSize("D_MOUTH"), (engine::Vector4{}));  // no model
  handler->SetLive2dModel(Model());
  // The values are two min, max pairs, one for each axis. The ribbon shows that bounds may pass
  // the canvas edge, reaching 1150 on a width of 1000.
  EXPECT_EQ(handler->GetAABBSize("D_MOUTH"), (engine::Vector4{450, 550, 520, 540}));
  EXPECT_EQ(handler->GetAABBSize("D_RIBBON"), (engine::Vector4{1000, 1150, 100, 140}));
  EXPECT_EQ(handler->GetAABBSize("D_NOSE"), (engine::Vector4{}));
  EXPECT_EQ(log.Of(engine::LogKind::Log), std::vector<std::string>{"<color=#ffeb04>D_NOSE不存在</color>"});
}

TEST_F(Live2dHandlerTest, LipSyncSamples) {
  EXPECT_EQ(handler->GetSampleValue(1), 0);
  auto clip = engine::AudioClip::Create("voice", 4, 1, 8000);
  const float samples[] = {0.1f, 0.2f, 0.3f, 0.4f};
  clip->SetData(samples, 0);
  // A null clip is accepted and leaves no sample array.
  handler->SetLipsClip(nullptr);
  EXPECT_FALSE(handler->arr());
  handler->SetLipsClip(clip.get());
  // Index 0 gives 0 although the first sample is 0.1. Indexes 2 and 3 read the clip, while 4, one
  // past the end, and -1 give 0 as well.
  EXPECT_EQ(handler->GetSampleValue(0), 0);
  EXPECT_FLOAT_EQ(handler->GetSampleValue(2), 0.3f);
  EXPECT_FLOAT_EQ(handler->GetSampleValue(3), 0.4f);
  EXPECT_EQ(handler->GetSampleValue(4), 0);
  EXPECT_EQ(handler->GetSampleValue(-1), 0);
}

TEST_F(Live2dHandlerTest, DrawsAfterEveryCameraAndSharesTheRuntime) {
  SceneObject::Create("Main Camera")->AddComponent<engine::Camera>();
  SceneObject::Create("Second")->AddComponent<engine::Camera>();
  auto* other = SceneObject::Create("other")->AddComponent<Live2dHandler>();
  engine->Step(0.1f);
  // Two users: the fixture's handler and the one added above.
  EXPECT_EQ(Live2D::users(), 2);
  auto model = Model();
  handler->SetLive2dModel(model);
  engine::RenderModel::Draw(*engine);
  // One Draw call serves both cameras, so the model is updated and drawn twice.
  EXPECT_EQ(model->updateCount(), 2);
  EXPECT_EQ(model->drawCount(), 2);

  SceneObject::Destroy(handler->sceneObject());
  // Destruction completes in the step. The local model pointer keeps the object readable, so the
  // test can see that it was released and that its draw count stays at 2.
  engine->Step(0.1f);
  EXPECT_TRUE(model->released());
  EXPECT_TRUE(Live2D::IsInitialized()) << "the other handler still uses it";
  engine::RenderModel::Draw(*engine);
  EXPECT_EQ(model->drawCount(), 2);
  SceneObject::Destroy(other->sceneObject());
  engine->Step(0.1f);
  // The runtime shuts down only when its last user has gone.
  EXPECT_FALSE(Live2D::IsInitialized());
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

class SimpleModelTest : public Live2dHandlerTest {
 protected:
  // Sets the fields directly, without bundles. They must be filled in before the first Step, which
  // is when the component loads. Only the motion, given by path, goes through the asset manager.
  SimpleModel* Make(bool withMotion) {
    auto* simple = SceneObject::Create("simple")->AddComponent<SimpleModel>();
    simple->mocFile = std::make_shared<engine::TextAsset>("girl", SampleBytes("girl.model.json"));
    simple->textureFiles = {std::make_shared<engine::Texture>(2, 2), std::make_shared<engine::Texture>(2, 2)};
    if (withMotion) simple->path = "Config/nod.txt";
    return simple;
  }
};

TEST_F(SimpleModelTest, LoadsOnStartPlaysItsMotionAndDrawsAfterEachCamera) {
  auto* cameraObject = SceneObject::Create("Main Camera");
  cameraObject->transform().set_position({0, 0, -10});
  auto* camera = cameraObject->AddComponent<engine::Camera>();
  camera->set_orthographic(true);
  SimpleModel* simple = Make(true);
  simple->transform().set_position({0.5f, 0, 0});
  engine->Step(0.25f);
  const auto& model = simple->model();
  ASSERT_TRUE(model);
  EXPECT_EQ(model->GetTexture(1), simple->textureFiles[1]);
  // Both axes use 1000, the canvas width, so the projected area is square.
  EXPECT_EQ(simple->projection(), engine::Matrix4x4::Ortho(0, 1000, 1000, 0, -50, 50));
  EXPECT_FLOAT_EQ(model->GetMatrix().m[0][3], -1 + 0.5f);
  ASSERT_TRUE(simple->motion());
  EXPECT_TRUE(simple->motion()->IsLoop());
  EXPECT_FLOAT_EQ(simple->motion()->fps(), 30);
  engine->Step(0.25f);
  EXPECT_NEAR(model->GetParamFloat("PARAM_ANGLE_X"), 15, 1e-3);
  // One update for each of the two steps; drawing has not happened yet.
  EXPECT_EQ(model->updateCount(), 2);

  engine::RenderModel::Draw(*engine);
  EXPECT_EQ(model->drawCount(), 1);
  // In this mode the component no longer draws the model itself, so the count stays at 1 after
  // another Draw.
  model->renderMode = Live2DModel::RenderMode::Renderer;
  engine::RenderModel::Draw(*engine);
  EXPECT_EQ(model->drawCount(), 1);

  // A press logs the canvas point under the screen centre: the object sits
  // half a unit right of the camera's axis, so the centre is left of the canvas middle.
  engine->input().InjectMouseButton(0, true);
  engine->Step(0.25f);
  const auto logs = log.Of(engine::LogKind::Log);
  ASSERT_EQ(logs.size(), 1u);
  // The screen centre is world x 0, which is local -0.5 for an object at 0.5, so canvas x is (-0.5
  // + 1) * 500 = 250. Vertically it hits the middle of the 1000 high square, 500.
  EXPECT_EQ(logs[0], "250>>500");
}

TEST_F(SimpleModelTest, AMissingModelFileIsLoggedOnce) {
  SimpleModel* simple = Make(false);
  simple->mocFile = nullptr;
  engine->Step(0.25f);
  // The second step shows that the failed load is not tried and logged again in a later frame.
  engine->Step(0.25f);
  EXPECT_EQ(simple->model(), nullptr);
  EXPECT_EQ(log.Errors(), std::vector<std::string>{"SimpleModel: no model file on simple"});
  // A component without a model still counts as a user of the runtime until its object is
  // destroyed.
  EXPECT_EQ(Live2D::users(), 2);  // with the fixture's handler
  SceneObject::Destroy(simple->sceneObject());
  engine->Step(0.25f);
  EXPECT_EQ(Live2D::users(), 1);
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

TEST_F(Live2dHandlerTest, SceneTemplatesSetUpCharactersAndEffects) {
  auto tpl = AssetManager::Instance()->LoadAsset<engine::SceneTemplate>("UI/Characters.prefab");
  ASSERT_TRUE(tpl);
  SceneObject* root = tpl->Instantiate();
  SceneObject* slime = root->FindChild("slime");
  auto* skeleton = slime->GetComponent<engine::spine::SkeletonAnimation>();
  ASSERT_TRUE(skeleton && skeleton->valid());
  // The skeleton is already playing straight after Instantiate, before any step.
  EXPECT_EQ(skeleton->state()->GetCurrent(0)->animation().name, "idle");
  EXPECT_TRUE(skeleton->state()->GetCurrent(0)->loop);
  EXPECT_EQ(slime->GetComponent<SpineHandler>()->eventID, 12);
  auto* effect = slime->GetComponent<AnimEffect>();
  EXPECT_EQ(effect->animName, "burst");
  ASSERT_EQ(effect->EffectLength(), 2);
  EXPECT_EQ(effect->infoArray[1]->path, "b");
  // The object reference resolves to the girl inside this instance, although she comes after the
  // slime in the template. The second path has no matching object, so its entry stays empty.
  EXPECT_EQ(effect->infoArray[0]->gameObject.get(), root->FindChild("girl"));
  EXPECT_FALSE(effect->infoArray[1]->gameObject);

  auto* simple = root->FindChild("girl")->GetComponent<SimpleModel>();
  // SimpleModel loads in its first frame, so its model can be checked only after a step.
  engine->Step(0.25f);
  ASSERT_TRUE(simple->model());
  EXPECT_TRUE(simple->motion());
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
}

}  // namespace
}  // namespace tessera
