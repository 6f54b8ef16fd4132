/*
 * Checks that stepping an engine updates what its cameras see, and that scene-wide settings start
 * afresh with the next engine. RenderModel is installed before the first Step, since the steps
 * drive the drawing passes. A probe on the drawn object records each callback in order, true for
 * visible and false for invisible.
 */
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/layer.h"
#include "engine/render/lightmap_settings.h"
#include "engine/render/render_model.h"
#include "engine/render/render_settings.h"
#include "engine/render/renderer.h"

namespace tessera::engine {
namespace {

class VisibilityProbe : public Component, public RenderListener {
 public:
  void OnBecameVisible() override { events.push_back(true); }
  void OnBecameInvisible() override { events.push_back(false); }
  std::vector<bool> events;
};

TEST(RenderModelTest, VisibilityIsReportedOnChange) {
  Engine engine;
  RenderModel::Install(engine);
  SceneObject::Create("Main Camera")->AddComponent<Camera>();
  auto* obj = SceneObject::Create("thing");
  obj->transform().set_position({0, 0, 10});
  auto* renderer = obj->AddComponent<MeshRenderer>();
  auto* probe = obj->AddComponent<VisibilityProbe>();
  int postRenders = 0;
  RenderModel::AddPostRenderHook([&](Camera&) { ++postRenders; });

  engine.Step(0.016f);
  engine.Step(0.016f);
  EXPECT_TRUE(renderer->isVisible());
  // Two steps in view give a single event because nothing changed in the second, while the hook
  // ran in both for the one camera.
  EXPECT_EQ(std::vector<bool>{true}, probe->events);
  EXPECT_EQ(2, postRenders);

  obj->transform().set_position({0, 0, -10});
  engine.Step(0.016f);
  EXPECT_FALSE(renderer->isVisible());
  obj->transform().set_position({0, 0, 10});
  engine.Step(0.016f);
  renderer->set_enabled(false);
  engine.Step(0.016f);
  SetLayer(*obj, 3);
  renderer->set_enabled(true);
  Camera::main()->set_cullingMask(~LayerMask::Of(3));
  engine.Step(0.016f);
  // The events are: seen, behind the camera, in front again, disabled. The last step adds none,
  // because the renderer is enabled again but its layer 3 is masked out, so it stays invisible.
  EXPECT_EQ((std::vector<bool>{true, false, true, false}), probe->events);
}

TEST(RenderModelTest, SceneSettingsResetWithTheEngine) {
  {
    Engine engine;
    RenderSettings::Current().fog = true;
    LightmapSettings::Current().lightmaps.resize(3);
  }
  Engine engine;
  EXPECT_FALSE(RenderSettings::Current().fog);
  EXPECT_TRUE(LightmapSettings::Current().lightmaps.empty());
}

}  // namespace
}  // namespace tessera::engine
