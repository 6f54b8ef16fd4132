// Heads-up trees following their targets, the batched script call, and
// heads-up labels rebuilding once per frame after their Hud moved.

#include "engine/render/layer.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_panel.h"
#include "engine/ui/ui_visibility_watcher.h"
#include "timing/update_manager.h"
#include "ui/hud.h"
#include "ui/tests/ui_lua_test.h"
#include "ui/ui_label_hud.h"

namespace tessera::testing {
namespace {

using engine::Camera;
using engine::SceneObject;
using engine::Vector3;

class Watcher : public engine::Component, public engine::IVisibilityWatcher {
 public:
  bool on = true, verdict = false;
  bool watching() const override { return on; }
  bool visible() const override { return verdict; }
};

// A bitmap font whose 'a' is 5 pixels wide at size 10, with a material.
std::shared_ptr<engine::UIFont> MakeFont() {
  auto font = std::make_shared<engine::UIFont>("Hud");
  font->set_size(10);
  font->set_lineHeight(10);
  font->set_texture(std::make_shared<engine::Texture>(64, 64));
  for (char32_t c : std::u32string(U"abcdefghijklmnopqrstuvwxyz ")) {
    font->glyphs()[c] = engine::UIGlyph{0, 0, c == ' ' ? 0 : 5, 10, 0, 0, 5, {}};
  }
  font->set_material(std::make_shared<engine::Material>(std::make_shared<engine::Shader>("GUI/Text Shader")));
  return font;
}

class HudTest : public UiLuaTest {
 protected:
  HudTest() {
    SceneObject* world = SceneObject::Create("WorldCamera");
    gameCamera = world->AddComponent<Camera>();
    SceneObject* ui = SceneObject::Create("UICamera");
    uiCamera = ui->AddComponent<Camera>();
    uiCamera->set_orthographic(true);
    uiCamera->set_orthographicSize(1);
    uiRoot = SceneObject::Create("UIRoot");
    SetGlobal("worldCam", gameCamera);
    SetGlobal("uiCam", uiCamera);
  }

  struct Entry {
    SceneObject* target;
    Hud* hud;
    UILabelHUD* label;
  };
  Entry Make(const std::string& name, Vector3 at) {
    SceneObject* target = SceneObject::Create(name + "Target");
    target->transform().set_position(at);
    SceneObject* root = SceneObject::Create(name, uiRoot);
    Hud* hud = root->AddComponent<Hud>();
    UILabelHUD* label = SceneObject::Create(name + "Label", root)->AddComponent<UILabelHUD>();
    label->set_bitmapFont(font);
    return {target, hud, label};
  }
  // The Lua host's late step: Huds first, then the label rebuilds.
  void LateStep() {
    Step();
    Hud::CallUpdateAll();
    UpdateManager::CallLateUpdate();
  }

  Camera* gameCamera;
  Camera* uiCamera;
  SceneObject* uiRoot;
  std::shared_ptr<engine::UIFont> font = MakeFont();
};

TEST_F(HudTest, ABatchedCallDrivesManyHudsAndStaysAlignedPastUnknownIdsAndCodes) {
  std::vector<Entry> entries;
  for (int i = 0; i < 20; ++i) entries.push_back(Make("H" + std::to_string(i), {float(i % 5) - 2, 0, 10}));
  Step();
  // Built as scripts do, in a table handed over with unpack.
  Run("targets, ids = {}, {}");
  for (int i = 0; i < 20; ++i) {
    SetGlobal("t", &entries[i].target->transform());
    Run("targets[" + std::to_string(i + 1) + "] = t ids[" + std::to_string(i + 1) + "] = " +
        std::to_string(entries[i].hud->hudId()));
  }
  // The unknown id consumes its argument; code 7 consumes none, so "1, 7"
  // reads as id 1 with code 7; the last operation resets the first Hud.
  Run(R"(
    local args = {20 * 4 + 3, 987654, 1, targets[1], 1, 7}
    local function add(...) for i = 1, select('#', ...) do args[#args + 1] = (select(i, ...)) end end
    for i = 1, 20 do
      add(ids[i], 1, targets[i], ids[i], 2, worldCam, ids[i], 3, uiCam, ids[i], 4, true)
    end
    add(ids[1], 6)
    Hud.BatchCall(unpack(args))
  )");
  EXPECT_EQ(log.Errors(), std::vector<std::string>{"unprocess batch call:7"});
  EXPECT_FALSE(entries[0].hud->isAutoUpdate());
  for (int i = 1; i < 20; ++i) {
    ASSERT_TRUE(entries[i].hud->isAutoUpdate()) << i;
    EXPECT_EQ(entries[i].hud->target(), &entries[i].target->transform());
    EXPECT_EQ(entries[i].hud->uiCamera(), uiCamera);
  }

  LateStep();
  // Each Hud sits where its target shows on the interface camera, local z 0.
  for (int i = 1; i < 20; ++i) {
    const Vector3 v = gameCamera->WorldToViewportPoint(entries[i].target->transform().position());
    const Vector3 expected = uiCamera->ViewportToWorldPoint(v);
    const Vector3 p = entries[i].hud->transform().position();
    EXPECT_NEAR(p.x, expected.x, 1e-4) << i;
    EXPECT_NEAR(p.y, expected.y, 1e-4) << i;
    EXPECT_EQ(entries[i].hud->transform().localPosition().z, 0);
    EXPECT_TRUE(entries[i].hud->sceneObject()->activeSelf());
  }
  EXPECT_FALSE(entries[0].hud->sceneObject()->activeSelf());
  EXPECT_EQ(ErrorOf("Hud.BatchCall('x')"), "invalid arguments to method: Hud.BatchCall");
}

// A list kept between frames and handed over whole, read by index: any
// number of Huds (past the few hundred an argument list can carry), a nil
// argument in the middle, the same stray records as above, a count beyond
// the records (which ends at the list's end), and cameras named once.
TEST_F(HudTest, AKeptListDrivesThousandsOfHudsAndIsReadAgainAfterChanges) {
  constexpr int kHuds = 5000;
  std::vector<Entry> entries;
  entries.reserve(kHuds);
  Run("targets, ids = {}, {}");
  lua_State* L = state.L();
  for (int i = 0; i < kHuds; ++i) {
    SceneObject* target = SceneObject::Create("T");
    target->transform().set_position({float(i % 5) - 2, 0, 10});
    Hud* hud = SceneObject::Create("H", uiRoot)->AddComponent<Hud>();
    entries.push_back({target, hud, nullptr});
    lua_getglobal(L, "targets");
    lua::Push(L, &target->transform());
    lua_rawseti(L, -2, i + 1);
    lua_getglobal(L, "ids");
    lua_pushinteger(L, hud->hudId());
    lua_rawseti(L, -2, i + 1);
    lua_pop(L, 2);
  }
  Step();
  Run(R"(
    kept = {0, 987654, 1, targets[1], 1, 7}
    for i = 1, #ids do
      local n = #kept
      kept[n + 1], kept[n + 2], kept[n + 3] = ids[i], 1, targets[i]
      kept[n + 4], kept[n + 5], kept[n + 6] = ids[i], 2, worldCam
      kept[n + 7], kept[n + 8], kept[n + 9] = ids[i], 3, uiCam
      kept[n + 10], kept[n + 11], kept[n + 12] = ids[i], 4, true
    end
    kept[1] = 2 + #ids * 4 + 1
    Hud.BatchCall(kept)
  )");
  EXPECT_EQ(log.Errors(), std::vector<std::string>{"unprocess batch call:7"});
  for (int i : {0, 1, 2500, kHuds - 1}) {
    ASSERT_TRUE(entries[i].hud->isAutoUpdate()) << i;
    EXPECT_EQ(entries[i].hud->target(), &entries[i].target->transform()) << i;
    EXPECT_EQ(entries[i].hud->gameCamera(), gameCamera) << i;
    EXPECT_EQ(entries[i].hud->uiCamera(), uiCamera) << i;
  }

  // Next frame the script clears one target through a nil in the list and
  // turns one Hud off; the rest of the list is read as before.
  Run(R"(
    kept[6 + 1 * 12 + 3] = nil
    kept[6 + 2 * 12 + 12] = false
    Hud.BatchCall(kept)
  )");
  EXPECT_EQ(entries[1].hud->target(), nullptr);
  EXPECT_EQ(entries[1].hud->uiCamera(), uiCamera);
  EXPECT_FALSE(entries[2].hud->isAutoUpdate());
  EXPECT_TRUE(entries[3].hud->isAutoUpdate());
  EXPECT_EQ(entries[kHuds - 1].hud->target(), &entries[kHuds - 1].target->transform());

  // Cameras named once in a list go to every Hud its records name.
  Run("Hud.BatchCall({2, ids[10], 4, true, ids[12], 6, gameCamera = uiCam, uiCamera = worldCam})");
  for (int i : {9, 11}) {
    EXPECT_EQ(entries[i].hud->gameCamera(), i == 9 ? uiCamera : nullptr) << i;  // ResetHud clears it
    EXPECT_EQ(entries[i].hud->uiCamera(), gameCamera) << i;
  }
  EXPECT_EQ(entries[10].hud->gameCamera(), gameCamera);
  EXPECT_EQ(ErrorOf("Hud.BatchCall(true)"), "invalid arguments to method: Hud.BatchCall");
}

TEST_F(HudTest, TheRegistryFindsEveryLiveHudAfterManyComeAndGo) {
  std::vector<std::pair<int32_t, SceneObject*>> made;
  for (int i = 0; i < 300; ++i) {
    SceneObject* o = SceneObject::Create("H" + std::to_string(i));
    made.emplace_back(o->AddComponent<Hud>()->hudId(), o);
  }
  for (size_t i = 0; i < made.size(); i += 3) SceneObject::Destroy(made[i].second);
  Step();
  for (size_t i = 0; i < made.size(); ++i) {
    Hud* found = Hud::Find(made[i].first);
    if (i % 3 == 0) {
      EXPECT_EQ(found, nullptr) << i;
    } else {
      ASSERT_NE(found, nullptr) << i;
      EXPECT_EQ(found->sceneObject(), made[i].second);
    }
  }
  EXPECT_EQ(Hud::count(), 200u);
}

TEST_F(HudTest, TargetsOffScreenHideTheHudAndAWatchingWatcherDecides) {
  Entry e = Make("H", {0, 0, 10});
  Hud* hud = e.hud;
  hud->set_target(&e.target->transform());
  hud->set_gameCamera(gameCamera);
  hud->set_uiCamera(uiCamera);
  hud->set_isAutoUpdate(true);
  Step();
  EXPECT_TRUE(hud->isVisible());

  struct Case {
    const char* what;
    Vector3 at;
    int layer;
    bool visible;
  } cases[] = {
      {"in front", {0, 0, 10}, 0, true},
      {"behind the camera", {0, 0, -10}, 0, false},
      {"outside the view", {100, 0, 10}, 0, false},
      {"layer not drawn", {0, 0, 10}, 4, false},
  };
  gameCamera->set_cullingMask(~engine::LayerMask::Of(4));
  for (const Case& c : cases) {
    e.target->transform().set_position(c.at);
    engine::SetLayer(*e.target, c.layer);
    Hud::CallUpdateAll();
    EXPECT_EQ(hud->isVisible(), c.visible) << c.what;
    EXPECT_EQ(hud->sceneObject()->activeSelf(), c.visible) << c.what;
  }

  // A watcher that watches overrides the screen test; one that does not is ignored.
  auto* watcher = e.target->AddComponent<Watcher>();
  hud->set_walkerEventHandler(watcher);
  e.target->transform().set_position({0, 0, 10});
  engine::SetLayer(*e.target, 0);
  Hud::CallUpdateAll();
  EXPECT_FALSE(hud->isVisible());
  watcher->on = false;
  Hud::CallUpdateAll();
  EXPECT_TRUE(hud->isVisible());

  // Reset keeps only the interface camera.
  hud->ResetHud();
  EXPECT_EQ(hud->target(), nullptr);
  EXPECT_EQ(hud->gameCamera(), nullptr);
  EXPECT_EQ(hud->walkerEventHandler(), nullptr);
  EXPECT_EQ(hud->uiCamera(), uiCamera);
  EXPECT_FALSE(hud->sceneObject()->activeSelf());
  const int32_t id = hud->hudId();
  SceneObject::Destroy(hud->sceneObject());
  Step();
  EXPECT_EQ(Hud::Find(id), nullptr);
}

TEST_F(HudTest, LabelsRebuildAtMostOncePerFrameAfterTheirHudMoved) {
  Entry e = Make("H", {0, 0, 10});
  UILabelHUD* label = e.label;
  SetGlobal("label", label);
  LateStep();
  EXPECT_EQ(label->rebuildCount(), 1u);  // enabling marks it

  Run("label.text = 'abc' label.fontSize = 20 label.effectColor = engine.Color.New(1, 0, 0, 1) label.text = 'abcd'");
  LateStep();
  EXPECT_EQ(label->rebuildCount(), 2u);
  EXPECT_EQ(label->geometry().size(), 16u);  // four quads
  EXPECT_EQ(label->mesh()->vertexCount(), 16);
  EXPECT_EQ(label->mesh()->GetTriangles(0).size(), 24u);

  Run("label.text = 'abcd' label.fontSize = 20");  // no change
  LateStep();
  EXPECT_EQ(label->rebuildCount(), 2u);
  EXPECT_FALSE(label->markChange());

  // Disabled labels drop their pending rebuild.
  label->set_text("zz");
  label->set_enabled(false);
  LateStep();
  EXPECT_EQ(label->rebuildCount(), 2u);
  EXPECT_FALSE(label->meshRenderer()->enabled());
  label->set_enabled(true);
  LateStep();
  EXPECT_EQ(label->rebuildCount(), 3u);
  EXPECT_TRUE(label->meshRenderer()->enabled());

  // Without a usable font a label stays marked and out of the registry.
  label->set_trueTypeFont(nullptr);
  label->set_text("lost");
  LateStep();
  EXPECT_TRUE(label->markChange());
  EXPECT_EQ(label->rebuildCount(), 3u);
  EXPECT_EQ(Eval("return label.bitmapFont"), "nil");
}

TEST_F(HudTest, LabelLayoutSizesEffectsAndRenderQueues) {
  Entry e = Make("H", {0, 0, 10});
  UILabelHUD* label = e.label;
  // Two glyphs of 8.5 at size 17 and a spacing that makes 31.4 across.
  label->set_fontSize(17);
  label->mUseFloatSpacing = true;
  label->mFloatSpacingX = 14.4f;
  label->set_text("aa");
  LateStep();
  EXPECT_NEAR(label->mCalculatedSize.x, 31.4f, 1e-3);
  EXPECT_NEAR(label->mCalculatedSize.y, 17.0f, 1e-3);
  EXPECT_EQ(label->mWidth, 32);
  EXPECT_EQ(label->mHeight, 18);
  // Centred: the box is centred on the origin and the text's bottom sits at -h/2.
  float minY = 1e9f;
  for (const auto& v : label->geometry().verts) minY = std::min(minY, v.y);
  EXPECT_NEAR(minY, -9.0f, 1e-3);
  // The mesh gets the placed vertices, and its bounds are theirs.
  auto meshMatchesGeometry = [&] {
    const auto& verts = label->geometry().verts;
    ASSERT_EQ(label->mesh()->vertices(), verts);
    engine::Vector3 lo = verts.front(), hi = verts.front();
    for (const auto& v : verts) {
      lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), 0};
      hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), 0};
    }
    // Bounds keep a centre and extents, so the corners come back within rounding.
    const engine::Vector3 bmin = label->mesh()->bounds().min(), bmax = label->mesh()->bounds().max();
    EXPECT_NEAR(bmin.x, lo.x, 1e-4);
    EXPECT_NEAR(bmin.y, lo.y, 1e-4);
    EXPECT_NEAR(bmax.x, hi.x, 1e-4);
    EXPECT_NEAR(bmax.y, hi.y, 1e-4);
  };
  meshMatchesGeometry();

  label->set_effectStyle(engine::TextEffect::Outline8);
  LateStep();
  meshMatchesGeometry();
  EXPECT_EQ(label->geometry().size(), 2u * 4 * 9);  // eight copies and the glyphs last
  EXPECT_EQ(label->geometry().cols.back(), engine::Color::white());
  EXPECT_EQ(label->geometry().cols.front(), engine::Color::black());
  SetGlobal("label", label);
  Run("label:ApplyShadow(nil, nil, nil, 64, 900, 1, -1) label:ApplyShadow(nil, nil, nil, 900, 1000, 1, 1)");
  EXPECT_EQ(label->geometry().size(), 2u * 4 * 10);  // a range is cut at the end; one past it adds nothing

  EXPECT_EQ(label->meshRenderer()->sharedMaterial()->renderQueue(), 2450);
  auto* panel = uiRoot->AddComponent<engine::UIPanel>();
  panel->set_renderQueue(engine::UIPanel::RenderQueue::StartAt);
  panel->set_startingRenderQueue(3100);
  label->set_text("b");
  LateStep();
  EXPECT_EQ(label->meshRenderer()->sharedMaterial()->renderQueue(), 3100);
  // One material per (font, queue), shared by all labels.
  EXPECT_EQ(UILabelHUD::SharedMaterial(*font, 3100), label->meshRenderer()->sharedMaterial());
  EXPECT_NE(UILabelHUD::SharedMaterial(*font, 2450), UILabelHUD::SharedMaterial(*font, 3100));
}

}  // namespace
}  // namespace tessera::testing
