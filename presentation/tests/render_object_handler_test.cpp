/*
 * Tests RenderObjectHandler, which applies shader values and fades to a list of materials, and
 * ModelEventHandler's visibility callbacks. Values set on the handler stand: they reach the
 * current materials at once and later ones when they join the list. Other tests cover adding,
 * deleting and trimming materials on a renderer while keeping the handler's list in step, fades
 * driven by engine steps, queued actions and lookup by instance id. Materials are watched through
 * shared pointers, so they can be inspected after removal.
 */
#include "presentation/render_object_handler.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene/scene_object.h"
#include "presentation/model_event_handler.h"

namespace tessera {
namespace {

using engine::Color;
using engine::Material;
using engine::MeshRenderer;
using engine::SceneObject;
using MaterialPtr = std::shared_ptr<Material>;

MaterialPtr NewMaterial(const std::string& name) {
  auto material = std::make_shared<Material>(std::make_shared<engine::Shader>("Test/Character"));
  material->set_name(name);
  return material;
}

class RenderObjectHandlerTest : public ::testing::Test {
 protected:
  // A renderer on its own object holding materials of these names.
  MeshRenderer* RendererWith(std::initializer_list<const char*> names, SceneObject* parent = nullptr) {
    auto* object = SceneObject::Create("part", parent ? parent : root);
    auto* renderer = object->AddComponent<MeshRenderer>();
    std::vector<MaterialPtr> materials;
    for (const char* name : names) materials.push_back(NewMaterial(name));
    renderer->set_sharedMaterials(materials);
    return renderer;
  }

  // The order of these members matters: the engine must exist before root is created, and root
  // before the handler is added to it.
  engine::Engine engine;
  SceneObject* root = SceneObject::Create("character");
  RenderObjectHandler* handler = root->AddComponent<RenderObjectHandler>();
};

TEST_F(RenderObjectHandlerTest, StandingValuesReachMaterialsAddedLater) {
  handler->set_outline(0.02f);
  handler->set_matColor({1, 1, 1, 0.5f});
  EXPECT_EQ(handler->setflag(), RenderObjectHandler::flagOutline | RenderObjectHandler::flagMatColor);
  MeshRenderer* body = RendererWith({"body", "face"});
  // Taken before AddRenderObj, so the original can be compared with the copy that the handler
  // works on.
  const MaterialPtr shared = body->sharedMaterials()[0];
  handler->AddRenderObj(body);
  handler->AddRenderObj(body);  // no repeats
  ASSERT_EQ(handler->matList().size(), 2u);
  for (const MaterialPtr& m : body->materials()) {
    EXPECT_FLOAT_EQ(m->GetFloat("_Outline"), 0.02f);
    EXPECT_EQ(m->GetColor("_ColorAlpha"), (Color{1, 1, 1, 0.5f}));
    EXPECT_FALSE(m->HasProperty("_Terrain"));  // never set
  }
  // Shared materials stay untouched: the handler drives the renderer's copies.
  EXPECT_FALSE(shared->HasProperty("_Outline"));
  EXPECT_NE(body->materials()[0], shared);

  // Reaches materials already in the list straight away, through the _Terrain property.
  handler->set_shadowHeight(3.0f);
  EXPECT_FLOAT_EQ(body->materials()[1]->GetFloat("_Terrain"), 3.0f);
  const MaterialPtr extra = NewMaterial("glow");
  // Replaces the whole list and drops the null entry. The new material gets both standing values,
  // including the height set after the first materials were added.
  handler->SetMats({extra, nullptr});
  ASSERT_EQ(handler->matList().size(), 1u);
  EXPECT_FLOAT_EQ(extra->GetFloat("_Terrain"), 3.0f);
  EXPECT_FLOAT_EQ(extra->GetFloat("_Outline"), 0.02f);
}

TEST_F(RenderObjectHandlerTest, RendererMaterialOperations) {
  handler->set_outline(1.5f);
  MeshRenderer* body = RendererWith({"body", "skin", "hair_fx", "cape_fx"});
  handler->AddRenderObj(body);
  // Keeps references to the four materials, so they can be asked whether they were destroyed once
  // the renderer has dropped them.
  const std::vector<MaterialPtr> before = body->materials();

  handler->RenderAddMat(body, NewMaterial("shadow"));
  ASSERT_EQ(body->materials().size(), 5u);
  // Read back from the renderer, so the checks follow whichever material it really holds.
  const MaterialPtr added = body->materials().back();
  EXPECT_EQ(handler->matList().back(), added);
  EXPECT_FLOAT_EQ(added->GetFloat("_Outline"), 1.5f);

  // Matches anywhere in the name: the renderer's copies end in "(Instance)", so a test of the
  // name's ending would miss them. Body, skin and shadow remain.
  handler->RenderDelMat(body, "_fx");  // drops and destroys both effect layers
  ASSERT_EQ(body->materials().size(), 3u);
  EXPECT_TRUE(before[2]->IsDestroyed());
  EXPECT_TRUE(before[3]->IsDestroyed());
  EXPECT_EQ(handler->matList().size(), 3u);

  handler->RenderResizeMatCnt(body, 5);  // already fewer: nothing
  EXPECT_EQ(body->materials().size(), 3u);
  // Trims from the end, so shadow goes and is destroyed, leaving body and skin.
  handler->RenderResizeMatCnt(body, 2);
  EXPECT_EQ(body->materials().size(), 2u);
  EXPECT_TRUE(added->IsDestroyed());
  EXPECT_EQ(handler->matList(), (std::vector<MaterialPtr>{before[0], before[1]}));

  // Skin is destroyed by the trim, while body stays on the renderer and only leaves the handler's
  // list.
  handler->DelRenderObj(body, 1);  // trims to one, then stops driving it (not destroyed)
  EXPECT_TRUE(handler->matList().empty());
  EXPECT_TRUE(before[1]->IsDestroyed());
  EXPECT_FALSE(before[0]->IsDestroyed());
  ASSERT_EQ(body->materials().size(), 1u);

  handler->AddRenderObj(nullptr);
  handler->RenderAddMat(body, nullptr);
  EXPECT_EQ(body->materials().size(), 1u);
}

TEST_F(RenderObjectHandlerTest, SetMatsObjectCollectsDistinctMaterialsUnderTheObject) {
  MeshRenderer* a = RendererWith({"a1", "a2"});
  auto* hidden = SceneObject::Create("hidden", root);
  hidden->SetActive(false);
  MeshRenderer* b = RendererWith({"b1"}, hidden);
  // The first slot now holds the very same material object as a's first slot, so the walk meets it
  // twice.
  b->set_materials({a->materials()[0], b->materials()[0]});  // shares a1
  handler->set_matColor({1, 1, 1, 0.25f});
  handler->SetMatsObject(root);
  // Order follows the walk, a1 and a2 and then b1, and the inactive branch is included.
  EXPECT_EQ(handler->matList(), (std::vector<MaterialPtr>{a->materials()[0], a->materials()[1], b->materials()[1]}));
  EXPECT_EQ(b->materials()[1]->GetColor("_ColorAlpha").a, 0.25f);
  // A null object empties the list instead of leaving the old materials in it.
  handler->SetMatsObject(nullptr);
  EXPECT_TRUE(handler->matList().empty());
}

// Fades pick materials by a part of their name and move _Alpha linearly: hiding over 1 second
// gives 0.75 after 0.25 seconds. A new fade on the same material replaces the running one and
// starts from its own end value, so FadeShow begins at 0, not at 0.75.
TEST_F(RenderObjectHandlerTest, FadesTweenAlphaAndRestart) {
  MeshRenderer* body = RendererWith({"body", "wing_layer"});
  handler->AddRenderObj(body);
  const MaterialPtr body0 = body->materials()[0], wing = body->materials()[1];

  handler->FadeShow("layer", 0);
  EXPECT_FLOAT_EQ(wing->GetFloat("_Alpha"), 1.0f);
  // The property is absent altogether, which shows that a material whose name does not match was
  // not written to.
  EXPECT_FALSE(body0->HasProperty("_Alpha"));

  handler->FadeHide("layer", 1.0f);
  EXPECT_FLOAT_EQ(wing->GetFloat("_Alpha"), 1.0f);
  engine.Step(0.25f);
  EXPECT_FLOAT_EQ(wing->GetFloat("_Alpha"), 0.75f);
  handler->FadeShow("layer", 1.0f);  // restarts from 0
  EXPECT_FLOAT_EQ(wing->GetFloat("_Alpha"), 0.0f);
  engine.Step(0.5f);
  EXPECT_FLOAT_EQ(wing->GetFloat("_Alpha"), 0.5f);
  // Total time is now 1.25 seconds for a 1-second fade, so alpha must stop at 1 and the fade must
  // end.
  engine.Step(0.75f);
  EXPECT_FLOAT_EQ(wing->GetFloat("_Alpha"), 1.0f);
  EXPECT_FALSE(handler->IsFading(*wing));

  // Game time stands still at time scale 0; real-time fades go on.
  engine.time().set_timeScale(0);
  handler->FadeHide("layer", 1.0f);
  engine.Step(0.5f);
  EXPECT_FLOAT_EQ(wing->GetFloat("_Alpha"), 1.0f);
  handler->isIndependentUpdate = true;
  // Started again after the flag is set; this new fade advances by real time and reaches 0.5 after
  // half a second.
  handler->FadeHide("layer", 1.0f);
  engine.Step(0.5f);
  EXPECT_FLOAT_EQ(wing->GetFloat("_Alpha"), 0.5f);
}

// All queued actions run on the first material before the second is visited, in the order they
// were pushed. The queue is empty afterwards, so a second run adds nothing and the count stays at
// 4. DoMatsAction skips the queue and runs once per material, giving 6.
TEST_F(RenderObjectHandlerTest, ActionListRunsPerMaterialThenClears) {
  handler->SetMats({NewMaterial("m1"), NewMaterial("m2")});
  std::vector<std::string> seen;
  handler->PushMatsAction([&](Material& m) { seen.push_back(m.name() + ":a"); });
  handler->PushMatsAction([&](Material& m) { seen.push_back(m.name() + ":b"); });
  handler->DoMatsActionList();
  EXPECT_EQ(seen, (std::vector<std::string>{"m1:a", "m1:b", "m2:a", "m2:b"}));
  handler->DoMatsActionList();
  EXPECT_EQ(seen.size(), 4u);
  handler->DoMatsAction([&](Material& m) { seen.push_back(m.name()); });
  EXPECT_EQ(seen.size(), 6u);
}

TEST_F(RenderObjectHandlerTest, BatchRegistryFollowsTheHandlersLife) {
  const int64_t id = handler->InstanceId();
  EXPECT_EQ(RenderObjectHandler::GetBatchObject(id), handler);
  EXPECT_EQ(RenderObjectHandler::GetBatchObject(id + 100000), nullptr);
  SceneObject::Destroy(root);
  // The id must stop resolving as soon as Destroy is called, before the next step, so a batch
  // later in the same frame cannot reach the handler.
  EXPECT_EQ(RenderObjectHandler::GetBatchObject(id), nullptr);
  engine.Step(0.02f);
  EXPECT_EQ(RenderObjectHandler::GetBatchObject(id), nullptr);
}

TEST(ModelEventHandlerTest, ActionsRunOnVisibilityChangesOnly) {
  engine::Engine engine;
  auto* object = SceneObject::Create("marker");
  auto* events = object->AddComponent<ModelEventHandler>();
  int shown = 0, hidden = 0;
  events->visibleAction = [&] { ++shown; };
  events->invisibleAction = [&] { ++hidden; };
  // The component starts out not visible, so this first call is no change and runs no action. Of
  // the four calls, only the second and the fourth change the state, hence one count each.
  events->OnBecameInvisible();
  events->OnBecameVisible();
  events->OnBecameVisible();
  events->OnBecameInvisible();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(hidden, 1);
  EXPECT_FALSE(events->isVisible);
}

}  // namespace
}  // namespace tessera
