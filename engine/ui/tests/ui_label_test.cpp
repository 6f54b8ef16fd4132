// Labels on the fixed-metrics face (no font: glyphs size/2 wide, one size
// high) and on a bitmap font with an emoji font.

#include <gtest/gtest.h>

#include "engine/render/texture.h"
#include "engine/ui/tests/ui_test_scene.h"
#include "engine/ui/ui_draw_call.h"
#include "engine/ui/ui_font_links.h"
#include "engine/ui/ui_label.h"

namespace tessera::engine::testing {
namespace {

// Checks how labels lay out their text: the placed vertices, printed size, effects, links and
// batches. Label builds one at font size 20 under a shared panel; a test then changes properties
// and reads the result, either after ProcessText or after a frame in which the panel refills it.
// Without a font a glyph is 10 wide and 20 high at that size, so the expected numbers can be
// worked out by hand. Every drawn glyph gives four vertices, while spaces and line breaks give
// none, which is what the vertex counts rely on.
class UILabelTest : public ::testing::Test {
 protected:
  UILabel* Label(const std::string& text, int w = 200, int h = 40) {
    SceneObject* o = SceneObject::Create("Label", panel);
    auto* label = o->AddComponent<UILabel>();
    label->SetDimensions(w, h);
    label->set_fontSize(20);
    label->set_text(text);
    return label;
  }
  // Returns the bounding box as min x, min y, max x, max y. It starts from reversed extremes, so
  // empty geometry gives an impossible box and cannot pass for one of zero size.
  static Vector4 Extent(const UIGeometry& g) {
    Vector4 e{1e9f, 1e9f, -1e9f, -1e9f};
    for (const Vector3& v : g.verts) {
      e.x = std::min(e.x, v.x), e.y = std::min(e.y, v.y), e.z = std::max(e.z, v.x), e.w = std::max(e.w, v.y);
    }
    return e;
  }

  Engine engine;
  UIScene ui{engine};
  SceneObject* panel = ui.Panel("Panel", 0);
};

TEST_F(UILabelTest, PivotAndAlignmentPlaceTheText) {
  // Automatic alignment follows the pivot. An explicit one places the text inside the box instead:
  // with pivot Left the box runs from x = 0 to 200, so right-aligned text 40 wide lies from 160 to
  // 200.
  struct Case {
    UIWidget::Pivot pivot;
    TextAlignment align;
    Vector4 extent;  // of "abcd" (40 x 20) in a 200 x 40 box
  } cases[] = {
      {UIWidget::Pivot::Center, TextAlignment::Automatic, {-20, -10, 20, 10}},
      {UIWidget::Pivot::TopLeft, TextAlignment::Automatic, {0, -20, 40, 0}},
      {UIWidget::Pivot::BottomRight, TextAlignment::Automatic, {-40, 0, 0, 20}},
      {UIWidget::Pivot::Left, TextAlignment::Right, {160, -10, 200, 10}},
      {UIWidget::Pivot::Center, TextAlignment::Left, {-100, -10, -60, 10}},
  };
  for (const Case& c : cases) {
    UILabel* label = Label("abcd");
    label->set_pivot(c.pivot);
    label->set_alignment(c.align);
    label->ProcessText();
    EXPECT_EQ(Extent(label->geometry()), c.extent) << int(c.pivot) << " " << int(c.align);
    SceneObject::Destroy(label->sceneObject());
  }
}

TEST_F(UILabelTest, OverflowModes) {
  // At size 20 "aaa bbb" needs 7 * 10 = 70 units and the box has 60, so every word takes its own
  // line. Two lines of 20 fill the height of 40 and "ccc" is cut.
  UILabel* label = Label("aaa bbb ccc", 60, 40);  // one word per line, two lines fit
  label->set_overflowMethod(UILabel::Overflow::ClampContent);
  EXPECT_EQ(label->processedText(), "aaa\nbbb");
  EXPECT_EQ(label->geometry().size(), 6u * 4);

  label->set_overflowMethod(UILabel::Overflow::ShrinkContent);
  label->ProcessText();
  EXPECT_EQ(label->geometry().size(), 9u * 4) << "smaller glyphs fit everything";
  // At 17 a glyph is 8.5 wide, so "aaa bbb" takes 59.5 and fits on one line; two lines are 34
  // high. At 18 it would take 63 and wrap to three lines, 54 high, which is too much for 40.
  EXPECT_EQ(label->printedSize(), (Vector2{59.5f, 34})) << "size 17 is the largest that fits";

  label->set_overflowMethod(UILabel::Overflow::ResizeHeight);
  // Back at size 20, three lines of 30 x 20 stack up to 60. The box grows in height and keeps its
  // width.
  EXPECT_EQ(label->printedSize(), (Vector2{30, 60}));
  EXPECT_EQ(label->height(), 60);
  EXPECT_EQ(label->width(), 60);

  label->set_overflowMethod(UILabel::Overflow::ResizeFreely);
  label->set_text("abc");
  label->set_spacingX(1);  // 32 x 20
  label->set_spacingY(0);
  label->set_fontSize(21);  // 3 x 11 + 2 = 35 wide, 21 high: raised to even sizes
  label->ProcessText();
  EXPECT_EQ(label->width(), 36);
  EXPECT_EQ(label->height(), 22);
}

TEST_F(UILabelTest, EffectsDrawCopiesBeneathTheGlyphs) {
  UILabel* label = Label("ab");
  label->set_color(Color{1, 1, 1, 0.5f});
  label->set_effectColor(Color{0, 0, 0, 1});
  label->set_effectDistance({2, 3});
  struct Case {
    TextEffect effect;
    // Counts the glyphs themselves as well: a shadow adds one copy, the outlines add four and
    // eight.
    size_t copies;
  } cases[] = {{TextEffect::None, 1}, {TextEffect::Shadow, 2}, {TextEffect::Outline, 5}, {TextEffect::Outline8, 9}};
  for (const Case& c : cases) {
    label->set_effectStyle(c.effect);
    label->ProcessText();
    EXPECT_EQ(label->geometry().size(), 8u * c.copies) << int(c.effect);
  }
  label->set_effectStyle(TextEffect::Shadow);
  label->ProcessText();
  const UIGeometry& g = label->geometry();
  // Two glyphs make 8 vertices, so the shadow holds 0 to 7 and the glyphs start at 8. Coming first
  // in the buffer puts the shadow beneath. The distance {2, 3} is applied as +2 in x and -3 in y.
  EXPECT_EQ(g.verts[0].x - g.verts[8].x, 2) << "the shadow first, moved right";
  EXPECT_EQ(g.verts[0].y - g.verts[8].y, -3) << "and down";
  EXPECT_EQ(g.cols[0], (Color{0, 0, 0, 0.5f})) << "effect colour with the glyph's alpha";
  EXPECT_EQ(g.cols[8], (Color{1, 1, 1, 0.5f}));
  label->set_effectStyle(TextEffect::Outline);
  label->ProcessText();
  // Four outline copies of 8 vertices come first, so the real glyphs start at index 32.
  EXPECT_FLOAT_EQ(label->geometry().verts[0].x - label->geometry().verts[32].x, 2 * TEXT_OUTLINE_FACTOR);
}

TEST_F(UILabelTest, SameValueChangesNothing) {
  UILabel* label = Label("hi");
  // The frame clears the changed flag left by creating the label; without it the checks below
  // would start from a label still waiting to be refilled.
  engine.Step(0.016f);
  EXPECT_FALSE(label->hasChanged());
  label->set_text("hi");
  label->set_fontSize(20);
  label->set_color(Color::white());
  EXPECT_FALSE(label->hasChanged());
  label->set_text("ho");
  EXPECT_TRUE(label->hasChanged());
  engine.Step(0.016f);
  EXPECT_FALSE(label->hasChanged()) << "the panel refilled it in the late step";
}

TEST_F(UILabelTest, LinksByPosition) {
  UILabel* label = Label("go [url=shop]to[/url]", 200, 20);
  label->set_pivot(UIWidget::Pivot::TopLeft);
  label->sceneObject()->transform().set_localPosition({100, 50, 0});
  // "go " takes 30 units and the tag takes none, so "to" lies 30 to 50 from the label's left edge
  // at 100, that is x from 130 to 150. The point at 105 is on the "g". Positions are not relative
  // to the label, hence the added 100 and 50.
  EXPECT_EQ(label->GetUrlAtPosition({135, 40, 0}), "shop");
  EXPECT_EQ(label->GetUrlAtPosition({105, 40, 0}), "");
}

TEST_F(UILabelTest, BitmapFontWithEmojiAndReplacement) {
  auto picture = std::make_shared<Texture>(64, 64);
  picture->set_name("font_tex");
  auto font = std::make_shared<UIFont>("Main");
  font->set_size(10);
  font->set_lineHeight(10);
  font->set_texture(picture);
  // The glyph is 5 wide in a font of size 10, so it is drawn 10 wide at the label's size of 20.
  font->glyphs()['a'] = UIGlyph{0, 0, 5, 10, 0, 0, 5, {}};
  auto emojiAtlas = std::make_shared<UIAtlas>("Emoji");
  auto emojiPicture = std::make_shared<Texture>(32, 32);
  emojiPicture->set_name("emoji_tex");
  emojiAtlas->set_texture(emojiPicture);
  // The sprite's name is the code written in the text below, and that match turns the code into a
  // picture.
  emojiAtlas->spriteList().push_back(UISpriteData{"#7_00", 0, 0, 16, 16});
  auto emojiFont = std::make_shared<UIFont>("EmojiFont");
  emojiFont->set_atlas(emojiAtlas);
  auto stand = std::make_shared<UIFont>("Stand-in");
  // Resolve goes from stand to font and would come back to stand, which it has already met, so it
  // stops at font.
  UIFontLinks::SetReplacement(*stand, font);
  UIFontLinks::SetReplacement(*font, stand);  // a loop ends at the last new font
  UIFontLinks::SetEmojiFont(*font, emojiFont);

  UILabel* label = Label("a#7_00a");
  label->set_bitmapFont(stand);
  EXPECT_EQ(UIFontLinks::Resolve(stand), font);
  engine.Step(0.016f);
  // The two letters and the emoji go to separate buffers because they use different textures and
  // cannot share a batch.
  EXPECT_EQ(label->geometry().size(), 8u);
  ASSERT_NE(label->extraGeometry(), nullptr);
  EXPECT_EQ(label->extraGeometry()->size(), 4u);
  EXPECT_EQ(label->printedSize(), (Vector2{40, 20})) << "10 + a 20 x 20 emoji + 10 at size 20";
  // One batch for the glyphs, one for the emoji.
  auto calls = panel->GetComponent<UIPanel>()->drawCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]->textureName(), "font_tex");
  EXPECT_EQ(calls[1]->textureName(), "emoji_tex");
}

}  // namespace
}  // namespace tessera::engine::testing
