/*
 * Runs the small presentation components inside a real engine and checks what they leave on
 * transforms, materials, hooks and the log. A test builds its scene objects, sets the component's
 * fields and then calls engine.Step, where updates and pending destruction take effect; results
 * that must appear at once are checked without a step. The fixture supplies a scratch data folder,
 * an engine that is given that folder, and a log capture. The last test adds components by type
 * name, which needs the registration call first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/bundle/tests/bundle_fixture.h"
#include "engine/engine.h"
#include "engine/render/layer.h"
#include "engine/scene/scene_object.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_sprite.h"
#include "presentation/anim_effect.h"
#include "presentation/cg_player.h"
#include "presentation/chain_effect.h"
#include "presentation/gray_scene_handler.h"
#include "presentation/simple_motions.h"
#include "presentation/ui_effect_render_queue.h"
#include "testing/log_capture.h"

namespace tessera {
namespace {

using engine::SceneObject;
using engine::Vector3;

// Members are built in the order written, and the engine's settings read data, so the folder path
// has to be declared before the engine.
class EffectsTest : public ::testing::Test {
 protected:
  // Runs while the engine still exists, because members are destroyed only afterwards. It also
  // removes what a test wrote to the folder, such as skip_cg.
  void TearDown() override { std::filesystem::remove_all(data); }
  std::filesystem::path data = engine::testing::ScratchFolder("effects");
  engine::Engine engine{{.dataFolder = data.string()}};
  tessera::testing::LogCapture log;
};

TEST_F(EffectsTest, ABeamStretchesBetweenItsEndsUnlessOneIsHidden) {
  engine::LayerMask::SetLayerName(9, "Hide");  // project layers are named before anything runs
  auto* from = SceneObject::Create("from");
  auto* to = SceneObject::Create("to");
  from->transform().set_position({1, 0, 0});
  to->transform().set_position({1, 0, 5});
  auto* beam = SceneObject::Create("beam")->AddComponent<ChainEffect>();
  beam->beginObj = from;
  beam->endObj = to;
  // The ends lie 5 apart along z, so the beam sits on its first end, takes z scale 5 and points
  // its forward axis at +z.
  engine.Step(0.1f);
  EXPECT_EQ(beam->transform().position(), (Vector3{1, 0, 0}));
  EXPECT_EQ(beam->transform().localScale(), (Vector3{1, 1, 5}));
  const Vector3 forward = beam->transform().rotation() * Vector3{0, 0, 1};
  EXPECT_NEAR(forward.z, 1, 1e-5);

  engine::SetLayer(*to, 9);
  engine.Step(0.1f);
  EXPECT_EQ(beam->transform().localScale(), (Vector3{0, 0, 0}));
  // The end returns to layer 0 first, so in the next step the inactive start is the only thing
  // that hides the beam.
  engine::SetLayer(*to, 0);
  from->SetActive(false);
  engine.Step(0.1f);
  EXPECT_EQ(beam->transform().localScale(), (Vector3{0, 0, 0}));
}

TEST_F(EffectsTest, PlacementCopyAndEffectLists) {
  auto* target = SceneObject::Create("target");
  target->transform().set_position({2, 3, 4});
  target->transform().set_localScale({2, 2, 2});
  target->transform().set_eulerAngles({0, 90, 0});
  auto* sync = SceneObject::Create("sync")->AddComponent<FrameSyncHandler>();
  sync->SetTarget(target);
  EXPECT_EQ(sync->targetCamera.get(), nullptr);
  engine.Step(0.1f);
  EXPECT_EQ(sync->transform().position(), (Vector3{2, 3, 4}));
  EXPECT_EQ(sync->transform().localScale(), (Vector3{2, 2, 2}));
  EXPECT_EQ(sync->transform().rotation(), target->transform().rotation());

  auto* effect = SceneObject::Create("fx")->AddComponent<AnimEffect>();
  effect->set_EffectLength(5);
  for (int i = 0; i < 5; ++i) effect->infoArray[size_t(i)]->path = "p" + std::to_string(i);
  // Shrinking to 3 keeps p0 to p2 and drops the tail. Growing to 7 keeps those and appends fresh
  // entries: the last one exists, with an empty path and no object.
  effect->set_EffectLength(3);
  EXPECT_EQ(effect->infoArray.back()->path, "p2");
  effect->set_EffectLength(7);
  EXPECT_EQ(effect->EffectLength(), 7);
  EXPECT_EQ(effect->infoArray[2]->path, "p2");
  EXPECT_EQ(effect->infoArray[6]->path, "");
  EXPECT_FALSE(effect->infoArray[6]->gameObject);
  // A negative length counts as 0 instead of turning into a huge unsigned size.
  effect->set_EffectLength(-2);
  EXPECT_EQ(effect->EffectLength(), 0);
}

TEST_F(EffectsTest, SimpleMotions) {
  auto* border = SceneObject::Create("border")->AddComponent<BorderMove>();
  engine.Step(0);  // starts at (-100, -100)
  EXPECT_EQ(border->transform().localPosition(), (Vector3{-100, -100, 0}));
  // A side runs from -100 to 100, which is 200 units, so ten seconds at speed 20 end exactly on
  // the corner. There step already holds 2, the next side.
  for (int i = 0; i < 10; ++i) engine.Step(1);  // 10 s per side at speed 20
  EXPECT_EQ(border->transform().localPosition(), (Vector3{100, -100, 0}));
  EXPECT_EQ(border->step, 2);
  // Thirty more seconds cover the other three sides, so the object is back at its start and step
  // has wrapped to 1.
  for (int i = 0; i < 30; ++i) engine.Step(1);
  EXPECT_EQ(border->transform().localPosition(), (Vector3{-100, -100, 0}));
  EXPECT_EQ(border->step, 1);

  auto* spin = SceneObject::Create("spin")->AddComponent<RotateCircle>();
  auto* object = SceneObject::Create("scroll");
  auto* renderer = object->AddComponent<engine::MeshRenderer>();
  renderer->set_sharedMaterials({std::make_shared<engine::Material>(std::make_shared<engine::Shader>("Test/Fx"))});
  auto* scroller = object->AddComponent<SM_UVScroller>();
  engine.Step(0.25f);
  engine.Step(0.25f);
  EXPECT_NEAR(spin->transform().localEulerAngles().z, 100, 1e-3);
  // The offset is read through materials(), the renderer's own instances, and has to agree with
  // the value the component keeps.
  EXPECT_EQ(renderer->materials()[0]->GetTextureOffset("_MainTex"), (engine::Vector2{0.25f, 0.25f}));
  EXPECT_EQ(scroller->offset(), (engine::Vector2{0.25f, 0.25f}));

  auto* random = SceneObject::Create("random")->AddComponent<RandomRotate>();
  random->minZ = 10;
  random->maxZ = 20;
  // Adding the component enabled it before the range was set, so it is switched off and on to pick
  // an angle between 10 and 20. No step is needed, and the 1e-3 margin below absorbs rounding in
  // the Euler conversion.
  random->set_enabled(false);
  random->set_enabled(true);
  const float z = random->transform().localEulerAngles().z;
  EXPECT_GE(z, 10 - 1e-3);
  EXPECT_LE(z, 20 + 1e-3);
}

TEST_F(EffectsTest, MoviesAlwaysFinishOnceAndSkipWhenTheDataFolderSaysSo) {
  std::vector<std::string> calls;
  CGPlayer::SetHooks({.channelNotice = [&](std::string_view m, int v) { calls.push_back(std::string(m) + std::to_string(v)); },
                      .analyticsStep = [&](std::string_view e, std::string_view s) { calls.push_back(std::string(e) + "/" + std::string(s)); },
                      .playMovie = [&](const std::string& path, int mode) {
                        // The call is recorded before the throw, so the list proves the attempt
                        // was made. The player still has to reach its finish action after the
                        // exception.
                        calls.push_back(path + "@" + std::to_string(mode));
                        throw std::runtime_error("no movie player");
                      }});
  int finished = 0;
  CGPlayer::SetPlayMode(CGPlayer::HIDDEN);
  SceneObject* object = CGPlayer::PlayCG("cg/opening.mp4", [&] { ++finished; });
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->name(), "CGPlayer");
  EXPECT_EQ(CGPlayer::curPlayer(), object->GetComponent<CGPlayer>());
  engine.Step(0.1f);
  engine.Step(0.1f);
  // The action runs in the third step and not before. After the fourth the player object is gone
  // and the count is still 1.
  EXPECT_EQ(finished, 0);
  engine.Step(0.1f);
  EXPECT_EQ(finished, 1);
  engine.Step(0.1f);
  EXPECT_EQ(SceneObject::Find("CGPlayer"), nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"startPlayCG30000", "PlayCG/Play", "cg/opening.mp4@3", "PlayCG/Finish"}));
  EXPECT_EQ(log.Of(engine::LogKind::Log), std::vector<std::string>{"StopMov"});

  // An empty file is enough, since its presence alone turns movies off. PlayCG then returns null
  // but still runs the action during the call, taking finished from 1 to 2.
  std::ofstream(data / "skip_cg") << "";
  EXPECT_FALSE(CGPlayer::IsCanPlayCG());
  EXPECT_EQ(CGPlayer::PlayCG("cg/opening.mp4", [&] { ++finished; }), nullptr);
  EXPECT_EQ(finished, 2);

  // Destroyed before it stopped: the action still runs, once.
  std::filesystem::remove(data / "skip_cg");
  SceneObject* early = CGPlayer::PlayCG("cg/opening.mp4", [&] { ++finished; });
  SceneObject::Destroy(early);
  engine.Step(0.1f);
  EXPECT_EQ(finished, 3);
}

TEST_F(EffectsTest, GreyOutNeedsItsShaderAndBlendsTowardsLuminance) {
  auto* camera = SceneObject::Create("Main Camera");
  // This case has to come before Register below: finding no shader, the component disables itself.
  auto* plain = camera->AddComponent<GraySceneHandler>();
  engine.Step(0.1f);
  EXPECT_FALSE(plain->enabled()) << "no Game/GrayScene shader";

  const auto shader = std::make_shared<engine::Shader>("Game/GrayScene");
  engine::Shader::Register(shader);
  auto* grey = SceneObject::Create("ui camera")->AddComponent<GraySceneHandler>();
  // 3 is above the allowed maximum, and the step brings it down to 1, which is full grey.
  grey->grayScaleAmount = 3;
  engine.Step(0.1f);
  EXPECT_TRUE(grey->enabled());
  EXPECT_FLOAT_EQ(grey->grayScaleAmount, 1);
  engine::Texture source(1, 1), destination(1, 1);
  // Red weighs 0.299 in the luminance, so at full grey the red channel falls from 1 to 0.299 and
  // green rises from 0 to the same value.
  source.SetPixel(0, 0, {1, 0, 0, 1});
  grey->OnRenderImage(source, destination);
  const engine::Color c = destination.GetPixel(0, 0);
  EXPECT_NEAR(c.r, 0.299f, 0.01f);
  EXPECT_NEAR(c.g, 0.299f, 0.01f);
  EXPECT_FLOAT_EQ(grey->material()->GetFloat("_LuminosityAmount"), 1);
  grey->SetGrayScene(false);
  grey->OnRenderImage(source, destination);
  EXPECT_EQ(destination.GetPixel(0, 0), source.GetPixel(0, 0));
  // The copied pointer keeps the material readable after the component destroys it on being
  // disabled.
  auto material = grey->material();
  grey->set_enabled(false);
  EXPECT_TRUE(material->IsDestroyed());
}

TEST_F(EffectsTest, EffectsInsidePanelsDrawAboveTheirWidgetAndFollowThePanelQueue) {
  auto* window = SceneObject::Create("window");
  window->AddComponent<engine::UIPanel>()->set_depth(3);
  auto* icon = SceneObject::Create("icon", window);
  icon->AddComponent<engine::UISprite>();
  SceneObject::Create("first", window);
  auto* holder = SceneObject::Create("holder", window);  // third child of the window
  auto* fx = SceneObject::Create("fx", holder);
  auto* renderer = fx->AddComponent<engine::MeshRenderer>();
  renderer->set_sharedMaterials({std::make_shared<engine::Material>(std::make_shared<engine::Shader>("Test/Fx"))});
  auto* queue = fx->AddComponent<UIEffectRenderQueue>();
  queue->set_attachSceneObject(icon);
  ASSERT_TRUE(queue->panel());
  // The window's panel depth is 3, the holder's index among its siblings is 2 counted from 0, and
  // 1 is added on top, giving 6.
  EXPECT_EQ(queue->panel()->depth(), 3 + 2 + 1);
  EXPECT_EQ(renderer->materials()[0]->GetVector("_ClipRange"), (engine::Vector4{-1, -1, 1, 1}));
  engine.Step(0.1f);
  EXPECT_EQ(queue->renderQ, queue->panel()->startingRenderQueue());
  EXPECT_EQ(renderer->materials()[0]->renderQueue(), queue->renderQ);
  // An explicit queue number reaches the materials at once, without a step.
  queue->UpdateRenderQ(4000);
  EXPECT_EQ(renderer->materials()[0]->renderQueue(), 4000);
  auto material = renderer->materials()[0];
  SceneObject::Destroy(fx);
  engine.Step(0.1f);
  EXPECT_TRUE(material->IsDestroyed());
}

}  // namespace
}  // namespace tessera

#include "engine/scene/component_registry.h"
#include "presentation/presentation_components.h"

namespace tessera {
namespace {

TEST_F(EffectsTest, ComponentsAreAddedByTypeName) {
  // Lookup by name goes through the engine's registry, so the names must be registered before
  // AddComponent is given a string.
  RegisterPresentationComponents(engine.components());
  auto* object = SceneObject::Create("hero");
  for (const char* name : {"SkeletonAnimation", "SpineHandler", "Live2dHandler", "ChainEffect", "SM_UVScroller"}) {
    EXPECT_NE(object->AddComponent(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace tessera
