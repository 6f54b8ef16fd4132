// Interface templates: scene templates naming the toolkit's components set
// their properties through the toolkit's template setters.

#include <gtest/gtest.h>

#include <string_view>

#include "engine/bundle/scene_template.h"
#include "engine/log/engine_log.h"
#include "engine/ui/tests/ui_test_scene.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_input.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_scroll_view.h"
#include "engine/ui/ui_sprite.h"
#include "engine/ui/ui_texture.h"
#include "engine/ui/ui_toolkit.h"
#include "testing/log_capture.h"

namespace tessera::engine::testing {
namespace {

// Enumerations are written as plain integers, so their numeric values are part of the template
// format: renumbering one in C++ would change what existing templates mean. The "$component"
// reference names its object by a path from the template's root and points to a label that is
// defined later in the text. The property "nope" is deliberately unknown.
constexpr std::string_view kDialog = R"({
  "name": "BuiltInDialogueView",
  "components": [{"type": "UIPanel", "properties": {"depth": 20, "alpha": 0.5, "clipping": 1,
                                                    "baseClipRegion": [0, 0, 600, 400], "renderQueue": 1,
                                                    "startingRenderQueue": 3500}}],
  "children": [
    {"name": "SimpleWin", "children": [
      {"name": "simple_InfoLabel", "transform": {"position": [0, 40, 0]},
       "components": [{"type": "UILabel", "properties": {"text": "[u]自助修复[-]", "fontSize": 24, "alignment": 1,
                        "pivot": 3, "width": 400, "height": 60, "overflowMethod": 1, "spacingX": 6,
                        "effectStyle": 2, "effectColor": [0, 0, 0, 1], "color": [1, 0.5, 0, 1], "depth": 3}}]},
      {"name": "simple_OKButton", "transform": {"position": [0, -48, 0]},
       "components": [
         {"type": "UISprite", "properties": {"spriteName": "btn", "type": 1, "width": 160, "height": 50}},
         {"type": "UICollider"},
         {"type": "UIButton", "properties": {"hover": [1, 1, 0, 1], "duration": 0, "pressedSprite": "btn_down"}}],
       "children": [{"name": "simple_OKLabel", "components": [{"type": "UILabel", "properties": {"text": "确定"}}]}]},
      {"name": "Input", "components": [
         {"type": "UIInput", "properties": {"value": "42", "characterLimit": 8, "validation": 1,
                                            "label": {"$component": {"object": "SimpleWin/Input/Text", "type": "UILabel"}}}},
         {"type": "UIScrollView", "properties": {"movement": 1, "dragEffect": 0}},
         {"type": "UITexture", "properties": {"uvRect": [0, 0, 0.5, 0.5], "nope": 1}}],
       "children": [{"name": "Text", "components": [{"type": "UILabel"}]}]}
    ]}
  ]
})";

TEST(UITemplate, ComponentsTakeTheirProperties) {
  Engine engine;
  // Has to come before the template is instantiated, as it makes type names such as UILabel known
  // to the engine.
  RegisterUIComponents(engine);
  // Starts capturing ahead of parsing and instantiation, so warnings from both steps are seen.
  tessera::testing::LogCapture log;
  UIScene ui(engine);
  // The parser takes raw bytes, and size() counts bytes rather than characters, so the Chinese
  // text is passed in full.
  auto parsed = SceneTemplate::Parse(
      std::span(reinterpret_cast<const uint8_t*>(kDialog.data()), kDialog.size()), nullptr);
  ASSERT_TRUE(parsed) << parsed.error();
  SceneObject* view = parsed.value()->Instantiate(ui.rootObject);
  ASSERT_NE(view, nullptr);
  // Taken right after instantiation, so that anything logged later, by the step or the click, does
  // not count towards the single warning expected below.
  const auto warnings = log.Of(LogKind::Warning);

  auto* panel = view->GetComponent<UIPanel>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->depth(), 20);
  EXPECT_FLOAT_EQ(panel->alpha(), 0.5f);
  // The integer 1 for clipping must arrive as SoftClip, and the 1 for renderQueue below as
  // StartAt; the same number means something different for each property.
  EXPECT_EQ(panel->clipping(), UIPanel::Clipping::SoftClip);
  EXPECT_EQ(panel->baseClipRegion(), (Vector4{0, 0, 600, 400}));
  EXPECT_EQ(panel->renderQueue(), UIPanel::RenderQueue::StartAt);
  EXPECT_EQ(panel->startingRenderQueue(), 3500);

  auto* info = view->FindChild("SimpleWin/simple_InfoLabel")->GetComponent<UILabel>();
  ASSERT_NE(info, nullptr);
  // Markup stays in the stored text as written; the label does not strip the tags from what text()
  // returns.
  EXPECT_EQ(info->text(), "[u]自助修复[-]");
  EXPECT_EQ(info->fontSize(), 24);
  EXPECT_EQ(info->alignment(), TextAlignment::Left);
  // The 3 in the template is the pivot Left, whereas Left for the alignment above is 1: the two
  // enumerations are numbered independently.
  EXPECT_EQ(info->pivot(), UIWidget::Pivot::Left);
  EXPECT_EQ(info->width(), 400);
  EXPECT_EQ(info->overflowMethod(), UILabel::Overflow::ClampContent);
  EXPECT_EQ(info->spacingX(), 6);
  // The style is given as 2, which stands for Outline.
  EXPECT_EQ(info->effectStyle(), TextEffect::Outline);
  EXPECT_EQ(info->color(), (Color{1, 0.5f, 0, 1}));
  EXPECT_EQ(info->depth(), 3);

  SceneObject* ok = view->FindChild("SimpleWin/simple_OKButton");
  auto* sprite = ok->GetComponent<UISprite>();
  EXPECT_EQ(sprite->spriteName(), "btn");
  // Here 1 selects Sliced.
  EXPECT_EQ(sprite->type(), UISprite::Type::Sliced);
  EXPECT_EQ(sprite->width(), 160);
  auto* button = ok->GetComponent<UIButton>();
  EXPECT_EQ(button->hover, (Color{1, 1, 0, 1}));
  EXPECT_EQ(button->pressedSprite, "btn_down");
  // Components of nested children are filled in the same way as those of the outer objects.
  EXPECT_EQ(ok->FindChild("simple_OKLabel")->GetComponent<UILabel>()->text(), "确定");

  SceneObject* inputObject = view->FindChild("SimpleWin/Input");
  auto* input = inputObject->GetComponent<UIInput>();
  EXPECT_EQ(input->value(), "42");
  EXPECT_EQ(input->characterLimit, 8);
  EXPECT_EQ(input->validation, UIInput::Validation::Integer);
  // The path "SimpleWin/Input/Text" leaves out the root's own name, and the result must be the
  // label of this very instance.
  EXPECT_EQ(input->label(), inputObject->FindChild("Text")->GetComponent<UILabel>()) << "component references resolve";
  // The Text label has no text of its own in the template, so the "42" comes from the input's
  // value. It has to reach the label even though value is listed ahead of label.
  EXPECT_EQ(input->label()->text(), "42");
  EXPECT_EQ(inputObject->GetComponent<UIScrollView>()->movement, UIScrollView::Movement::Vertical);
  EXPECT_EQ(inputObject->GetComponent<UITexture>()->uvRect(), (Rect{0, 0, 0.5f, 0.5f}));
  // An unknown property is reported and skipped without failing the instantiation. Exactly one
  // warning also shows that the other property names were accepted.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("nope"), std::string::npos) << warnings[0];

  // The instance works as an interface: its button is clicked through the camera.
  int clicks = 0;
  // The callback refers to a local counter, so the button must not be clicked after this test's
  // scope ends.
  button->onClick.Add([&] { ++clicks; });
  engine.Step(0.016f);
  // SimpleWin has no offset, so the button sits at its own position, (0, -48). That point lies
  // within the panel's 600 by 400 clip region, and the panel's alpha of 0.5 still lets its objects
  // be hit.
  ui.Click(0, -48);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace tessera::engine::testing
