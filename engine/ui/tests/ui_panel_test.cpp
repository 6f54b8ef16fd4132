// Panels: what they draw, in which order and batches, with which opacity,
// clip and render queues; sprites and textures as they fill; the atlas
// release test of the draw-call registry.

#include <gtest/gtest.h>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/ui/tests/ui_test_scene.h"
#include "engine/ui/ui_draw_call.h"
#include "engine/ui/ui_sprite.h"
#include "engine/ui/ui_texture.h"

namespace tessera::engine::testing {
namespace {

// Checks what panels hand to the renderer: how widgets are grouped into draw calls, in which
// render queues, and with which vertices, opacity and clip, along with the shapes sprites fill.
// Widgets are built by Sprite and Picture on one shared atlas or on textures of their own. Changes
// to the scene show in the draw calls after engine.Step, while the sprite shape test skips the
// frame and calls UpdateGeometry itself. The last test follows the registry that remembers texture
// names, so the name given to the shared picture matters there.
class UIPanelTest : public ::testing::Test {
 protected:
  // Both sprites lie in a picture of 100 x 100 pixels, so a texture coordinate is a pixel position
  // divided by 100. "box" has a border of 5 on every side and "dot" has none. The members are
  // already built when this body runs, so picture and atlas can be used here.
  UIPanelTest() {
    picture->set_name("common");
    atlas->set_texture(picture);
    atlas->spriteList().push_back(UISpriteData{"box", 0, 0, 20, 20, 5, 5, 5, 5});
    atlas->spriteList().push_back(UISpriteData{"dot", 20, 0, 10, 10});
  }
  UISprite* Sprite(SceneObject* parent, const std::string& name, int depth, float x = 0) {
    SceneObject* o = SceneObject::Create(name, parent);
    o->transform().set_localPosition({x, 0, 0});
    auto* s = o->AddComponent<UISprite>();
    s->set_atlas(atlas);
    s->set_spriteName("dot");
    s->set_depth(depth);
    s->SetDimensions(10, 10);
    return s;
  }
  // The widget brings its own texture, so it cannot share a draw call with the atlas sprites.
  UITexture* Picture(SceneObject* parent, const std::string& name, int depth, std::shared_ptr<Texture> t) {
    SceneObject* o = SceneObject::Create(name, parent);
    auto* w = o->AddComponent<UITexture>();
    w->set_mainTexture(std::move(t));
    w->set_depth(depth);
    return w;
  }

  Engine engine;
  UIScene ui{engine};
  std::shared_ptr<Texture> picture = std::make_shared<Texture>(100, 100);
  std::shared_ptr<UIAtlas> atlas = std::make_shared<UIAtlas>("atlas");
};

TEST_F(UIPanelTest, BatchesFollowDepthAndPictures) {
  SceneObject* panel = ui.Panel("Panel", 0);
  auto photo = std::make_shared<Texture>(8, 8);
  photo->set_name("photo");
  Sprite(panel, "A", 0);
  Sprite(panel, "B", 1);
  Picture(panel, "P", 2, photo);
  Sprite(panel, "C", 3);
  engine.Step(0.016f);
  auto* p = panel->GetComponent<UIPanel>();
  // C uses the same picture as A and B but lies above P. Joining it to their batch would draw it
  // beneath P, so it needs a batch of its own.
  ASSERT_EQ(p->drawCalls().size(), 3u) << "A+B, P, C";
  EXPECT_EQ(p->drawCalls()[0]->mesh()->vertexCount(), 8);
  // Two quads share one mesh: 2 * 4 vertices and 2 * 6 triangle indices.
  EXPECT_EQ(p->drawCalls()[0]->mesh()->triangles().size(), 12u);
  EXPECT_EQ(p->drawCalls()[1]->textureName(), "photo");
  EXPECT_EQ(p->drawCalls()[1]->dynamicMaterial()->mainTexture(), photo);

  // The depth order is now C, A, B, P. Three neighbours share the atlas, which gives one batch of
  // 12 vertices and one for the photo.
  panel->FindChild("C")->GetComponent<UISprite>()->set_depth(-1);  // C joins A and B
  engine.Step(0.016f);
  ASSERT_EQ(p->drawCalls().size(), 2u);
  EXPECT_EQ(p->widgets().front()->sceneObject()->name(), "C");
  EXPECT_EQ(p->drawCalls()[0]->mesh()->vertexCount(), 12);

  // Render queues: automatic panels take consecutive queues by depth.
  SceneObject* top = ui.Panel("Top", 10);
  Sprite(top, "T", 0);
  engine.Step(0.016f);
  auto sorted = UIDrawCall::Sorted();
  ASSERT_EQ(sorted.size(), 3u);
  // The lower panel's two batches take 3000 and 3001, and Top goes on from there with 3002.
  EXPECT_EQ(sorted[0]->renderQueue(), 3000);
  EXPECT_EQ(sorted[1]->renderQueue(), 3001);
  EXPECT_EQ(sorted[2]->renderQueue(), 3002);
  EXPECT_EQ(sorted[2]->panel(), top->GetComponent<UIPanel>());
  auto* topPanel = top->GetComponent<UIPanel>();
  topPanel->set_renderQueue(UIPanel::RenderQueue::StartAt);
  topPanel->set_startingRenderQueue(4000);
  // No frame is stepped here: the new queue reaches the existing draw call and its material at
  // once.
  EXPECT_EQ(topPanel->drawCalls()[0]->renderQueue(), 4000);
  EXPECT_EQ(topPanel->drawCalls()[0]->dynamicMaterial()->renderQueue(), 4000);
}

TEST_F(UIPanelTest, WorldPlacementOpacityAndClip) {
  SceneObject* panel = ui.Panel("Panel", 0);
  panel->transform().set_localPosition({100, 0, 0});
  SceneObject* group = SceneObject::Create("Group", panel);
  auto* groupWidget = group->AddComponent<UIWidget>();
  UISprite* s = Sprite(group, "S", 0, 10);
  engine.Step(0.016f);
  auto* p = panel->GetComponent<UIPanel>();
  const UIGeometry& g = p->drawCalls()[0]->geometry();
  // The panel is at 100, the sprite at 10 and its half width is 5: 100 + 10 - 5 = 105.
  EXPECT_EQ(g.verts[0], (Vector3{105, -5, 0})) << "bottom-left, in world units";

  groupWidget->set_alpha(0.5f);
  p->set_alpha(0.5f);
  engine.Step(0.016f);
  // The panel's 0.5 times the group's 0.5, with the sprite itself opaque, is written into the
  // vertex colours.
  EXPECT_FLOAT_EQ(p->drawCalls()[0]->geometry().cols[0].a, 0.25f) << "opacity multiplies down the tree";
  EXPECT_FLOAT_EQ(s->finalAlpha(), 0.25f);

  group->transform().set_localPosition({0, 50, 0});
  engine.Step(0.016f);
  EXPECT_EQ(p->drawCalls()[0]->geometry().verts[0], (Vector3{105, 45, 0})) << "moving a parent redraws";

  p->set_clipping(UIPanel::Clipping::SoftClip);
  p->set_baseClipRegion({0, 0, 100, 60});
  p->set_clipOffset({10, 0});
  engine.Step(0.016f);
  const UIDrawCall& dc = *p->drawCalls()[0];
  EXPECT_TRUE(dc.clipped());
  // The clip's centre is panel 100 + region 0 + offset 10 = 110, and a width of 100 gives x from
  // 60 to 160. The same area appears in two forms: the Rect holds a corner and a size, the
  // material's vector holds minimum and maximum.
  EXPECT_EQ(dc.clipRect(), (Rect{60, -30, 100, 60}));
  EXPECT_EQ(dc.dynamicMaterial()->GetVector("_ClipRange"), (Vector4{60, -30, 160, 30}));
  EXPECT_EQ(p->worldCorners()[0], (Vector3{60, -30, 0}));
  EXPECT_EQ(p->worldCorners()[2], (Vector3{160, 30, 0}));

  // Nested panels draw their own widgets.
  SceneObject* inner = ui.Panel("Inner", 1, group);
  Sprite(inner, "I", 0);
  engine.Step(0.016f);
  EXPECT_EQ(p->widgets().size(), 2u) << "Group and S; I belongs to Inner";
  EXPECT_EQ(inner->GetComponent<UIPanel>()->widgets().size(), 1u);
  inner->SetActive(false);
  engine.Step(0.016f);
  // The one left belongs to S. Group counts as a widget of the panel but has no picture, so it
  // adds no draw call.
  EXPECT_EQ(UIDrawCall::activeList().size(), 1u) << "an inactive panel draws nothing";
}

TEST_F(UIPanelTest, WidgetsWithoutAPanelGetOneOnTheRoot) {
  SceneObject* bare = SceneObject::Create("Bare", ui.rootObject);
  Sprite(bare, "S", 0);
  engine.Step(0.016f);  // the sprite's first run adds the panel, which draws from the next frame
  engine.Step(0.016f);
  // Neither Bare nor the sprite has a panel above it, and the new one lands on the root object,
  // not on their immediate parent.
  auto* p = ui.rootObject->GetComponent<UIPanel>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->drawCalls().size(), 1u);
}

TEST_F(UIPanelTest, SpriteTypesFill) {
  SceneObject* panel = ui.Panel("Panel", 0);
  UISprite* s = Sprite(panel, "S", 0);
  s->set_spriteName("box");
  s->set_pivot(UIWidget::Pivot::BottomLeft);
  s->SetDimensions(100, 40);
  s->set_type(UISprite::Type::Sliced);
  s->UpdateGeometry();
  ASSERT_EQ(s->geometry().size(), 36u) << "nine cells";
  EXPECT_EQ(s->geometry().verts[0], (Vector3{0, 0, 0}));
  EXPECT_EQ(s->geometry().verts[2], (Vector3{5, 5, 0})) << "the corner keeps the border size";
  // Picture rows count from the top while v counts from the bottom. The sprite ends at row 20, and
  // 5 up from there is row 15, so v = 1 - 0.15 = 0.85; u is 5 / 100.
  EXPECT_EQ(s->geometry().uvs[2], (Vector2{0.05f, 0.85f}));
  s->set_fillCenter(false);
  s->UpdateGeometry();
  // Dropping the middle cell leaves eight quads.
  EXPECT_EQ(s->geometry().size(), 32u);

  s->set_spriteName("dot");
  s->set_type(UISprite::Type::Tiled);
  s->SetDimensions(25, 10);
  s->UpdateGeometry();
  ASSERT_EQ(s->geometry().size(), 12u) << "two whole tiles and a half";
  EXPECT_EQ(s->geometry().verts[10], (Vector3{25, 10, 0}));
  // "dot" starts at pixel 20 and the last tile shows 5 of its 10 pixels: 25 / 100 = 0.25. Cutting
  // the coordinate along with the vertex keeps the picture from being squeezed.
  EXPECT_FLOAT_EQ(s->geometry().uvs[10].x, 0.25f) << "the cut tile shows half the sprite";

  s->set_type(UISprite::Type::Filled);
  s->SetDimensions(10, 10);
  s->set_fillDirection(UISprite::FillDirection::Horizontal);
  s->set_fillAmount(0.3f);
  s->UpdateGeometry();
  EXPECT_FLOAT_EQ(s->geometry().verts[2].x, 3);
  s->set_invert(true);
  s->UpdateGeometry();
  // Inverted, the 3 units are filled from the right end, so the left edge is at 10 - 3 = 7.
  EXPECT_FLOAT_EQ(s->geometry().verts[0].x, 7);

  s->set_invert(false);
  s->set_fillDirection(UISprite::FillDirection::Radial360);
  // A quad is made for every quarter the sweep touches, so 0.6 needs two whole quarters and part
  // of a third. The ends are special: zero draws nothing, and a full circle is one plain quad
  // instead of four.
  struct Case {
    float amount;
    size_t quads;
  } cases[] = {{0, 0}, {0.1f, 1}, {0.25f, 1}, {0.6f, 3}, {1, 1}};
  for (const Case& c : cases) {
    s->set_fillAmount(c.amount);
    s->UpdateGeometry();
    EXPECT_EQ(s->geometry().size(), c.quads * 4) << c.amount;
  }
  s->set_fillAmount(0.125f);  // 45 degrees clockwise from the top: a triangle from the centre
  s->UpdateGeometry();
  EXPECT_EQ(s->geometry().verts[0], (Vector3{5, 5, 0}));
  EXPECT_EQ(s->geometry().verts[1], (Vector3{5, 10, 0}));
  // At 45 degrees the sweep's edge passes exactly through the square's top right corner.
  EXPECT_EQ(s->geometry().verts[2], (Vector3{10, 10, 0}));

  s->set_type(UISprite::Type::Simple);
  s->set_flip(UISprite::Flip::Horizontally);
  s->UpdateGeometry();
  // The left side now takes the larger u, so the picture is mirrored while the vertices stay where
  // they are.
  EXPECT_GT(s->geometry().uvs[0].x, s->geometry().uvs[2].x);
  s->SetDimensions(50, 50);
  s->MakePixelPerfect();
  EXPECT_EQ(s->width(), 10);
  s->set_spriteName("missing");
  s->UpdateGeometry();
  // An unknown sprite name empties the geometry; the shape of the last sprite is not kept.
  EXPECT_TRUE(s->geometry().empty());
}

// Asking with false has a side effect: a yes uses up the record that the texture was drawn, so the
// same question gets a no until it is drawn again. With true, a texture that was never drawn may
// go as well. A texture in use is refused either way.
TEST_F(UIPanelTest, AtlasReleaseTest) {
  SceneObject* panel = ui.Panel("Panel", 0);
  // Never drawn: released on the first check only.
  EXPECT_TRUE(UIDrawCall::IsAtlasCanUnload("common", true));
  EXPECT_FALSE(UIDrawCall::IsAtlasCanUnload("common", false)) << "not used since";

  UISprite* s = Sprite(panel, "S", 0);
  engine.Step(0.016f);
  EXPECT_TRUE(UIDrawCall::usedTextureNameSet().contains("common"));
  EXPECT_TRUE(UIDrawCall::IsAtlasActive("common"));
  EXPECT_FALSE(UIDrawCall::IsAtlasCanUnload("common", true)) << "drawn now";
  EXPECT_FALSE(UIDrawCall::IsAtlasCanUnload("common", false));

  s->sceneObject()->SetActive(false);
  // The draw call goes away when the panel is processed in a frame, not at SetActive, so the atlas
  // would still count as active without this step.
  engine.Step(0.016f);
  EXPECT_FALSE(UIDrawCall::IsAtlasActive("common"));
  EXPECT_TRUE(UIDrawCall::IsAtlasCanUnload("common", false)) << "used since the last release, idle now";
  EXPECT_FALSE(UIDrawCall::IsAtlasCanUnload("common", false)) << "released once until drawn again";

  // Drawing the sprite for one frame renews the record, which makes one more release possible.
  s->sceneObject()->SetActive(true);
  engine.Step(0.016f);
  s->sceneObject()->SetActive(false);
  engine.Step(0.016f);
  EXPECT_TRUE(UIDrawCall::IsAtlasCanUnload("common", false));

  // Pictures named with the "V2_" prefix answer to the atlas name.
  picture->set_name("V2_common");
  s->sceneObject()->SetActive(true);
  // The rename changes the texture alone, so the panel is marked dirty to have its draw calls
  // built again under the new name.
  panel->GetComponent<UIPanel>()->SetDirty();
  engine.Step(0.016f);
  EXPECT_TRUE(UIDrawCall::IsAtlasActive("common"));
  s->sceneObject()->SetActive(false);
  engine.Step(0.016f);
  EXPECT_TRUE(UIDrawCall::IsAtlasCanUnload("common", false));
}

}  // namespace
}  // namespace tessera::engine::testing
