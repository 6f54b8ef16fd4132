// Colour letters and animated emoji in label text, and the label text list.

#include "engine/render/texture.h"
#include "engine/render/ui_atlas.h"
#include "engine/ui/text/fixed_metrics_font.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/ui_font_links.h"
#include "engine/bundle/scene_template.h"
#include "engine/ui/ui_label.h"
#include "engine/ui/ui_toolkit.h"
#include "ui/ui_components.h"
#include "ui/color_short_text.h"
#include "ui/emoji_animation_controller.h"
#include "ui/emoji_data_model.h"
#include "ui/tests/ui_lua_test.h"
#include "ui/ui_label_lan.h"

namespace tessera::testing {
namespace {

using engine::Color;
using engine::SceneObject;

class RichTextTest : public UiLuaTest {
 protected:
  // The colour of each printed glyph of `text`, as letters of the palette
  // (R red, B blue, G green, W white, ? other).
  std::string Colours(std::string_view text) {
    // Each glyph adds four vertex colours to cols, so a step of 4 reads one per glyph. Markup that
    // is consumed prints no glyph, while markup shown as typed adds a letter for each of its
    // characters.
    engine::TextSettings s;
    s.face = &engine::FixedMetricsFont::Shared();
    engine::TextOutput out;
    engine::TextLayout::Print(text, s, out);
    std::string letters;
    for (size_t i = 0; i < out.glyphs.cols.size(); i += 4) {
      const Color c = out.glyphs.cols[i];
      letters += c == red ? 'R' : c == blue ? 'B' : c == Color::white() ? 'W' : c == green ? 'G' : '?';
    }
    return letters;
  }
  void MakePalette() {
    auto* palette = SceneObject::Create("Palette")->AddComponent<ColorShortText>();
    // The palette is indexed by letter from 'A', so 'R' is entry 17 and 'B' entry 1. The other
    // letters are not set here; the green in the cases comes from the toolkit's own colour code.
    palette->colorArray['R' - 'A'] = red;
    palette->colorArray['B' - 'A'] = blue;
    Step();
  }

  Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1};
};

TEST_F(RichTextTest, ColourLettersPushAndPopThePaletteColours) {
  EXPECT_EQ(Colours("#Rab"), "WWWW");  // no palette yet: plain text
  MakePalette();
  struct Case {
    const char* text;
    const char* colours;
  } cases[] = {
      {"#Rab#ncd", "RRWW"},
      {"#Ra#Bb#nc#nd", "RBRW"},
      {"#nab", "WW"},                         // nothing to end: the base colour stays
      {"#Xa", "WWW"},                         // no colour for X: shown as typed
      {"[00FF00]#Ra#nb[-]c", "RGW"},          // nested with the toolkit's colours
      {"a#", "WW"},                           // a last "#" is text
      {"#12", "WWW"},                         // emoji codes pass through
  };
  for (const Case& c : cases) EXPECT_EQ(Colours(c.text), c.colours) << c.text;

  // Without a palette component the letters lose their meaning, so all three characters of "#Ra"
  // print in the base colour.
  SceneObject::Destroy(ColorShortText::Instance()->sceneObject());
  Step();
  EXPECT_EQ(Colours("#Ra"), "WWW");
}

TEST_F(RichTextTest, TheTextListAndThePaletteAreSetFromTemplatesAndScripts) {
  // Both registrations must come before the template and the script, which name their components
  // by type.
  engine::RegisterUIComponents(engine);
  RegisterUiComponents(engine.components());
  // The array stops at its 18th entry, index 17, which is R; B is index 1. All-zero entries stand
  // for letters without a colour.
  const std::string json = R"({"name": "Title", "components": [
      {"type": "UILabel"},
      {"type": "UILabelLan", "properties": {"lanList": ["开始", "Start"]}},
      {"type": "ColorShortText", "properties": {"colorArray": [
        [0, 0, 0, 0], [0, 0, 1, 1], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0],
        [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0],
        [0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], [1, 0, 0, 1]]}}]})";
  auto parsed = engine::SceneTemplate::Parse(
      std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()), nullptr);
  // Stops the test here on a parse error, since value() is used next.
  ASSERT_TRUE(parsed) << parsed.error();
  SceneObject* title = parsed.value()->Instantiate();
  Step();
  EXPECT_EQ(title->GetComponent<engine::UILabel>()->text(), "开始");
  EXPECT_EQ(Colours("#Ra#Bb"), "RB");

  // The same made entirely by a script.
  SceneObject::Destroy(title);
  // Lua counts from 1, so palette[7] is index 6 on the C++ side, the letter G. The old title is
  // destroyed first so that its palette doesn't compete with this one.
  Run(R"(
    local o = engine.SceneObject.New("Made")
    o:AddComponent("UILabel")
    o:AddComponent("UILabelLan").lanList = {"甲", "乙"}
    local palette = {}
    for i = 1, 26 do palette[i] = {r = 0, g = 0, b = 0, a = 0} end
    palette[7] = {r = 0, g = 1, b = 0, a = 1}  -- G
    made = o:AddComponent("ColorShortText")
    made.colorArray = palette
  )");
  Step();
  EXPECT_EQ(SceneObject::Find("Made")->GetComponent<engine::UILabel>()->text(), "甲");
  // a is green, and the three characters of "#Rb" print in the green that is still active, giving
  // four G in all.
  EXPECT_EQ(Colours("#Ga#Rb"), "GGGG");  // R is no longer in the palette: "#Rb" shows as typed
  EXPECT_EQ(Eval("return #made.colorArray .. ' ' .. made.colorArray[7].g"), "26 1");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(RichTextTest, EmojiAnimateThroughTheirFramesInStep) {
  auto atlas = std::make_shared<engine::UIAtlas>("Emoji");
  atlas->set_texture(std::make_shared<engine::Texture>(64, 64));
  // The number of frames of an emoji comes from the sprites present in the atlas: seven for #7 and
  // two for #12.
  for (int f = 0; f < 7; ++f) atlas->spriteList().push_back({EmojiDataModel::FrameName("#7", f), 0, 0, 8, 8});
  for (int f = 0; f < 2; ++f) atlas->spriteList().push_back({EmojiDataModel::FrameName("#12", f), 0, 0, 8, 8});
  auto font = std::make_shared<engine::UIFont>("Main");
  auto emojiFont = std::make_shared<engine::UIFont>("EmojiFont");
  emojiFont->set_atlas(atlas);
  // The label uses the main font; the emoji sprites are reached through this link from it to the
  // emoji font.
  engine::UIFontLinks::SetEmojiFont(*font, emojiFont);

  SceneObject* o = SceneObject::Create("Chat");
  auto* label = o->AddComponent<engine::UILabel>();
  label->set_bitmapFont(font);
  auto* controller = o->AddComponent<EmojiAnimationController>();
  SetGlobal("emoji", controller);

  // The atlas has no frames for #123, so it is read as #12 followed by a plain 3, which gives
  // "#12_003". #999 matches nothing and stays as typed.
  EXPECT_EQ(Eval("return emoji:SetEmojiText('hi #7 #123 #999 #7')"), "true");
  EXPECT_EQ(label->text(), "hi #7_00 #12_003 #999 #7_00");
  EXPECT_EQ(EmojiDataModel::GetEmotionMaxFrameCount("#7"), 7);

  std::vector<std::string> seen;
  // 128 frames of 1/60 s are about 2.13 s, enough for eight changes but not for a ninth.
  for (int i = 0; i < 8 * 16; ++i) {  // 8 steps of a little over 0.25 s
    const std::string before = label->text();
    Step(1.0f / 60);
    if (label->text() != before) seen.push_back(label->text());
  }
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[0], "hi #7_01 #12_013 #999 #7_01");
  // Each emoji wraps at its own length on a shared step: at the sixth change #7 shows frame 6 and
  // #12 shows 6 mod 2 = 0; at the seventh they show 0 and 1.
  EXPECT_EQ(seen[5], "hi #7_06 #12_003 #999 #7_06");
  EXPECT_EQ(seen[6], "hi #7_00 #12_013 #999 #7_00");  // seven frames, then back to the first

  // False means that no emoji was found, yet the text is still set. Half a second is longer than
  // one animation step, so a leftover animation would show up as a changed text.
  EXPECT_EQ(Eval("return emoji:SetEmojiText('plain')"), "false");
  Step(0.5f);
  EXPECT_EQ(label->text(), "plain");
  EXPECT_TRUE(controller->dynamicEmoji().empty());
  // Codes are removed both with a frame suffix (#7_03) and without one (#12).
  EXPECT_EQ(EmojiDataModel::StripEmojiPrefix("a#7_03b#12c"), "abc");

  // Without a label there is nothing to set.
  auto* lone = SceneObject::Create("Lone")->AddComponent<EmojiAnimationController>();
  EXPECT_FALSE(lone->SetEmojiText("#7"));
}

TEST_F(RichTextTest, UILabelLanSetsTheFirstText) {
  SceneObject* o = SceneObject::Create("Title");
  auto* label = o->AddComponent<engine::UILabel>();
  auto* lan = o->AddComponent<UILabelLan>();
  // The list is filled after the component is added, and the label takes the first text during the
  // next frame.
  lan->lanList = {"开始", "Start"};
  Step();
  EXPECT_EQ(label->text(), "开始");
  EXPECT_EQ(lan->UiLabel(), label);
  // Scripts reach the label through the toolkit's published members.
  SetGlobal("title", label);
  Run("title.text = title.text .. '!' title.fontSize = 24");
  EXPECT_EQ(label->text(), "开始!");
  EXPECT_EQ(label->fontSize(), 24);
  EXPECT_EQ(Eval("return title.width > 0"), "true");
}

}  // namespace
}  // namespace tessera::testing
