// The text-layout service with the fixed-metrics face (glyphs size/2 wide,
// one size high), a bitmap UIFont and a TrueType file.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine.h"
#include "engine/render/texture.h"
#include "engine/render/ui_atlas.h"
#include "engine/render/ui_font.h"
#include "engine/ui/text/fixed_metrics_font.h"
#include "engine/ui/text/text_layout.h"
#include "engine/ui/text/text_symbols.h"
#include "engine/ui/text/true_type_font.h"
#include "engine/ui/text/ui_font_face.h"

namespace tessera::engine {
namespace {

TextSettings Fixed(int size = 20) {
  TextSettings s;
  s.face = &FixedMetricsFont::Shared();
  s.fontSize = size;
  return s;
}

float MinX(const UIGeometry& g) {
  // Larger than any position in these tests; it is returned unchanged when there are no vertices.
  float m = 1e9f;
  for (auto& v : g.verts) m = std::min(m, v.x);
  return m;
}
TEST(TextLayout, SizesAndSpacing) {
  // Three glyphs with spacing 2 take 3 * 10 + 2 * 2 = 34, and two lines with spacing 4 take 20 + 4
  // + 20 = 44. The Chinese characters are a full size wide, so two take 40. Empty text still has
  // the height of one line.
  struct Case {
    const char* text;
    float spacingX, spacingY, scale;
    Vector2 size;
  } cases[] = {
      {"hello", 0, 0, 1, {50, 20}},
      {"abc", 2, 0, 1, {34, 20}},                // spacing between glyphs, not after the last
      {"a\nbb", 0, 4, 1, {20, 44}},
      {"[ff0000]ab[-][b][/b]", 0, 0, 1, {20, 20}},  // markup takes no room
      {"ab", 0, 0, 2, {40, 40}},
      {"中文", 0, 0, 1, {40, 20}},
      {"", 0, 0, 1, {0, 20}},
  };
  for (const Case& c : cases) {
    TextSettings s = Fixed();
    s.spacingX = c.spacingX;
    s.spacingY = c.spacingY;
    s.fontScale = c.scale;
    // Measuring and printing must agree, so each row goes through both.
    EXPECT_EQ(TextLayout::CalculatePrintedSize(c.text, s), c.size) << c.text;
    TextOutput out;
    TextLayout::Print(c.text, s, out);
    EXPECT_EQ(out.printedSize, c.size) << c.text;
  }
}

TEST(TextLayout, WrapTable) {
  // Width 50 holds five narrow glyphs and 35 holds three. A break at a space drops that space, and
  // tags count for nothing, so "x aaa" fills 50 exactly. In "ab" with two wide characters, 10 + 10
  // + 20 = 40 fits but another 20 does not. Zero maxLines means no limit, and a height of 45 takes
  // two lines of 20.
  struct Case {
    const char* text;
    float width;
    int maxLines;
    float height;
    const char* wrapped;
    bool fitted;
  } cases[] = {
      {"aaa bbb", 50, 0, 1e6f, "aaa\nbbb", true},
      {"aaa bbb", 70, 0, 1e6f, "aaa bbb", true},
      {"abcdefgh", 35, 0, 1e6f, "abc\ndef\ngh", true},      // a long word breaks between characters
      {"aa bbbb", 35, 0, 1e6f, "aa\nbbb\nb", true},
      {"中文字符", 50, 0, 1e6f, "中文\n字符", true},         // wide characters break anywhere
      {"ab中文", 50, 0, 1e6f, "ab中\n文", true},
      {"x [ff0000]aaa[-] bbb", 50, 0, 1e6f, "x [ff0000]aaa[-]\nbbb", true},  // exactly full
      {"x [ff0000]aaa[-] bbb", 45, 0, 1e6f, "x\n[ff0000]aaa[-]\nbbb", true},
      {"aaa bbb ccc", 50, 2, 1e6f, "aaa\nbbb", false},     // line limit
      {"aaa bbb ccc", 50, 0, 45, "aaa\nbbb", false},       // box height
      {"a\nb\nc", 50, 2, 1e6f, "a\nb", false},
      {"abc", 50, 0, 10, "", false},                        // not even one line fits
  };
  for (const Case& c : cases) {
    TextSettings s = Fixed();
    s.regionWidth = c.width;
    s.maxLines = c.maxLines;
    s.regionHeight = c.height;
    std::string wrapped;
    // False means the text was cut; the result then holds the lines that did fit, or nothing if
    // not even one did.
    EXPECT_EQ(TextLayout::WrapText(c.text, s, wrapped), c.fitted) << c.text;
    EXPECT_EQ(wrapped, c.wrapped) << c.text;
  }
}

TEST(TextLayout, CutTextReportsWhatFitted) {
  TextSettings s = Fixed();
  s.regionWidth = 50;
  s.maxLines = 1;
  TextOutput out;
  TextLayout::Print("aaa bbb", s, out);
  EXPECT_FALSE(out.fitted);
  // Counts the bytes of "aaa" without the space at the break. Three quads of four vertices make
  // the 12 below.
  EXPECT_EQ(out.fittedBytes, 3u);
  EXPECT_EQ(out.lineCount, 1);
  EXPECT_EQ(out.glyphs.size(), 12u) << "only the first word's quads remain";
  EXPECT_EQ(out.printedSize, (Vector2{30, 20}));
}

TEST(TextLayout, AlignmentInsideTheBox) {
  struct Case {
    TextAlignment align;
    float left;
  } cases[] = {{TextAlignment::Left, 0}, {TextAlignment::Automatic, 0}, {TextAlignment::Center, 40},
               {TextAlignment::Right, 80}};
  for (const Case& c : cases) {
    TextSettings s = Fixed();
    s.regionWidth = 100;
    s.alignment = c.align;
    TextOutput out;
    TextLayout::Print("ab", s, out);
    // The text is 20 wide in a box of 100, which leaves 80: half of it goes to the left when
    // centred, all of it when aligned right.
    EXPECT_EQ(MinX(out.glyphs), c.left) << int(c.align);
  }
  // Without a box width lines align within the widest line.
  TextSettings s = Fixed();
  s.alignment = TextAlignment::Right;
  TextOutput out;
  TextLayout::Print("abcd\nab", s, out);
  // Vertex 16 opens the fifth quad, the first glyph of the second line. The widest line is 40 and
  // this one 20, so it moves by 20.
  EXPECT_EQ(out.glyphs.verts[16].x, 20) << "the short second line moves right by the difference";
}

TEST(TextLayout, JustifiedStretchesWrappedLinesOnly) {
  TextSettings s = Fixed();
  s.regionWidth = 55;
  s.alignment = TextAlignment::Justified;
  TextOutput out;
  TextLayout::Print("aa bb cc", s, out);  // "aa bb" (50) wraps, "cc" ends the text
  ASSERT_EQ(out.lineCount, 2);
  // Line one has five characters (the space included): the last quad ends at the box edge.
  const auto& v = out.glyphs.verts;
  // Spaces make no quad, so quad 3 is the second b and quads 4 and 5 are the last line. Offset 2
  // within a quad is its top-right corner. The 5 units left over from 55 are spread through the
  // first line.
  EXPECT_FLOAT_EQ(v[4 * 3 + 2].x, 55) << "the last glyph of the wrapped line reaches the edge";
  EXPECT_FLOAT_EQ(v[4 * 4].x, 0) << "the last line keeps its start";
  EXPECT_FLOAT_EQ(v[4 * 5 + 2].x, 20);
}

TEST(TextLayout, GlyphQuadsColoursAndStyles) {
  TextSettings s = Fixed();
  // The tint's alpha also reaches the red glyph below, so the markup colour comes out at half
  // alpha.
  s.tint = Color{1, 1, 1, 0.5f};
  TextOutput out;
  TextLayout::Print("a[ff0000]b[-][u]c[/u]", s, out);
  // a, b, c, then c's underline.
  ASSERT_EQ(out.glyphs.size(), 16u);
  // Text starts at y 0 and runs downwards into negative y. A quad's vertices begin at the bottom
  // left, followed by top left and top right.
  EXPECT_EQ(out.glyphs.verts[0], (Vector3{0, -20, 0})) << "bottom-left of the first glyph";
  EXPECT_EQ(out.glyphs.verts[2], (Vector3{10, 0, 0})) << "top-right";
  EXPECT_EQ(out.glyphs.cols[0], (Color{1, 1, 1, 0.5f}));
  EXPECT_EQ(out.glyphs.cols[4], (Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(out.glyphs.cols[8], (Color{1, 1, 1, 0.5f}));
  EXPECT_LT(out.glyphs.verts[12].y, -15) << "the underline sits at the baseline";

  s.tint = Color::white();
  s.gradient = true;
  s.gradientTop = Color::white();
  s.gradientBottom = Color{0.5f, 0.5f, 0.5f, 1};
  // The same output is used again. Print replaces what it held, so indices start from the new
  // text's first glyph.
  TextLayout::Print("a", s, out);
  EXPECT_EQ(out.glyphs.cols[1], Color::white()) << "top vertex";
  EXPECT_EQ(out.glyphs.cols[0], (Color{0.5f, 0.5f, 0.5f, 1})) << "bottom vertex";

  s.gradient = false;
  s.premultiply = true;
  s.tint = Color{1, 1, 1, 0.5f};
  TextLayout::Print("a", s, out);
  // Premultiplying turns white at alpha 0.5 into 0.5 in each colour channel, with the alpha itself
  // unchanged.
  EXPECT_EQ(out.glyphs.cols[0], (Color{0.5f, 0.5f, 0.5f, 0.5f}));

  s.premultiply = false;
  TextLayout::Print("[i]a[/i][b]b[/b]", s, out);
  // One quad for the italic a and two for the bold b, four vertices each.
  EXPECT_EQ(out.glyphs.size(), 12u) << "bold draws a second copy";
  EXPECT_GT(out.glyphs.verts[1].x, out.glyphs.verts[0].x) << "italic slants the top";
}

TEST(TextLayout, LinksCoverTheirTextPerLine) {
  TextSettings s = Fixed();
  s.regionWidth = 60;
  TextOutput out;
  TextLayout::Print("go [url=a]to the[/url] end", s, out);  // "go to" / "the end"
  ASSERT_EQ(out.urls.size(), 2u);
  EXPECT_EQ(out.urls[0].url, "a");
  // A link that wraps gets one rectangle per line, with y at the bottom edge. "to" starts after
  // three characters, at 30, and "the" opens the second line, 30 wide and ending at -40.
  EXPECT_EQ(out.urls[0].rect, (Rect{30, -20, 20, 20}));
  EXPECT_EQ(out.urls[1].rect, (Rect{0, -40, 30, 20})) << "'the' on the second line";
}

TEST(TextLayout, SymbolsReplaceTheirSequence) {
  TextSymbols symbols;
  // The second sequence is a prefix of this one, so the order of matching matters: taking the
  // shorter first would leave "2_00" as text.
  symbols.Add({"#12_00", {0, 0}, {0.5f, 0.5f}, 32, 16});
  symbols.Add({"#1", {0.5f, 0.5f}, {1, 1}, 16, 16});
  TextSettings s = Fixed();
  s.symbols = &symbols;
  TextOutput out;
  TextLayout::Print("a#12_00b#1", s, out);
  ASSERT_EQ(out.symbols.size(), 8u);
  EXPECT_EQ(out.symbols.verts[0].x, 10);
  // The 32 by 16 picture is scaled to the line's height of 20 and becomes 40 wide, from 10 to 50.
  // With a, b and the square picture the line is 10 + 40 + 10 + 20 = 80 wide.
  EXPECT_EQ(out.symbols.verts[2].x, 50) << "the longest match wins and keeps the picture's proportions";
  EXPECT_EQ(out.symbols.uvs[2], (Vector2{0.5f, 0.5f}));
  EXPECT_EQ(out.printedSize.x, 80);

  // With symbols off the sequence is plain text again, and its two characters give two quads.
  s.symbolStyle = SymbolStyle::None;
  TextLayout::Print("#1", s, out);
  EXPECT_TRUE(out.symbols.empty());
  EXPECT_EQ(out.glyphs.size(), 8u);
}

TEST(TextLayout, MalformedTextLaysOut) {
  TextSettings s = Fixed();
  TextOutput out;
  // The length is given because the text contains a zero byte; it also takes in the literal's
  // closing zero. Each of the four broken UTF-8 bytes gets a replacement character of its own.
  const std::string bytes("\xff\xc3(\xe2\x82\x00\x01[", 9);
  TextLayout::Print(bytes, s, out);
  EXPECT_TRUE(out.fitted);
  EXPECT_EQ(out.glyphs.size(), 6u * 4);  // four replacement characters, '(' and '['; controls skipped

  // Without a face the layout gives no glyphs and reports the text as not fitted.
  s.face = nullptr;
  TextLayout::Print("abc", s, out);
  EXPECT_TRUE(out.glyphs.empty());
  EXPECT_FALSE(out.fitted);
}

// A 64 x 64 font picture with two glyphs and a kerning pair.
std::shared_ptr<UIFont> BitmapFont(bool inAtlas) {
  auto font = std::make_shared<UIFont>("Test");
  font->set_size(10);
  font->set_lineHeight(12);
  // Position and size in the picture, then x offset, y offset and advance, in pixels at the font's
  // own size of 10. The V below also lists a kerning of -2 for when it follows an A.
  font->glyphs()['A'] = UIGlyph{0, 0, 8, 10, 1, 2, 9, {}};
  font->glyphs()['V'] = UIGlyph{8, 0, 8, 10, 0, 2, 9, {{'A', -2}}};
  auto picture = std::make_shared<Texture>(64, 64);
  if (inAtlas) {
    auto atlas = std::make_shared<UIAtlas>("Atlas");
    atlas->set_texture(picture);
    // The font's sprite starts 32 from the left and 16 from the top of the same picture, so glyph
    // positions must be shifted by that much.
    atlas->spriteList().push_back(UISpriteData{"font", 32, 16, 32, 32});
    font->set_atlas(atlas);
    font->set_spriteName("font");
  } else {
    font->set_texture(picture);
  }
  return font;
}

TEST(TextLayout, BitmapFontsScaleAndKern) {
  UIFontFace face(BitmapFont(false));
  TextSettings s;
  s.face = &face;
  s.fontSize = 20;  // twice the font's size
  TextOutput out;
  TextLayout::Print("AV", s, out);
  ASSERT_EQ(out.glyphs.size(), 8u);
  // The x offset 1 becomes 2. The y offset 2 puts the top at -4, and the height of 10 becomes 20,
  // so the bottom is at -24.
  EXPECT_EQ(out.glyphs.verts[0], (Vector3{2, -24, 0})) << "offsets and sizes doubled";
  EXPECT_EQ(out.glyphs.verts[4].x, 18 - 4) << "advance 18, kerning -4";
  // The width is 18 - 4 + 18 = 32, and the line height of 12 doubles to 24.
  EXPECT_EQ(out.printedSize, (Vector2{32, 24}));
  EXPECT_EQ(out.glyphs.uvs[0], (Vector2{0, 54.0f / 64})) << "rows from the top become v from the bottom";
  EXPECT_EQ(out.glyphs.uvs[2], (Vector2{8.0f / 64, 1}));

  UIFontFace inAtlas(BitmapFont(true));
  s.face = &inAtlas;
  TextLayout::Print("A", s, out);
  // The glyph's bottom lies at 16 + 10 = 26 from the top of the picture, so v is 1 - 26 / 64 = 38
  // / 64; u is 32 / 64.
  EXPECT_EQ(out.glyphs.uvs[0], (Vector2{0.5f, 38.0f / 64})) << "glyphs sit inside the atlas sprite";
}

// A path on the machine running the tests; the tests that need it are skipped when it is absent.
const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(TrueTypeFont, RasterisesGlyphsIntoItsPicture) {
  if (!std::filesystem::exists(kFontFile)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  Engine engine;
  std::string error;
  auto font = TrueTypeFont::Open(kFontFile, &error);
  ASSERT_TRUE(font) << error;
  TextSettings s;
  s.face = font.get();
  s.fontSize = 24;
  TextOutput out;
  TextLayout::Print("Wi", s, out);
  ASSERT_EQ(out.glyphs.size(), 8u);
  // Vertices 0 and 2 are opposite corners, so their difference in x is the quad's width.
  const float wideW = out.glyphs.verts[2].x - out.glyphs.verts[0].x;
  const float narrowI = out.glyphs.verts[6].x - out.glyphs.verts[4].x;
  EXPECT_GT(wideW, narrowI * 2);
  EXPECT_NEAR(out.printedSize.y, font->LineHeight(24), 0.01f);
  // The picture holds coverage where the glyph's coordinates point.
  auto picture = font->texture();
  const Vector2 uv0 = out.glyphs.uvs[0], uv1 = out.glyphs.uvs[2];
  int covered = 0;
  // Multiplying by the picture's size turns the coordinates of W into pixels. They run from the
  // bottom-left to the top-right corner, so both loops count upwards.
  for (int y = int(uv0.y * picture->height()); y < int(uv1.y * picture->height()); ++y) {
    for (int x = int(uv0.x * picture->width()); x < int(uv1.x * picture->width()); ++x) {
      covered += picture->GetPixel(x, y).a > 0.5f;
    }
  }
  EXPECT_GT(covered, 20);

  EXPECT_FALSE(TrueTypeFont::Open("/nonexistent/font.ttf", &error));
  EXPECT_NE(error.find("cannot open font"), std::string::npos);
}

TEST(TrueTypeFont, FullPictureRebuildsAndTellsListeners) {
  if (!std::filesystem::exists(kFontFile)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  Engine engine;
  auto font = TrueTypeFont::Open(kFontFile, {.atlasSize = 64, .maxAtlasSize = 128});
  ASSERT_TRUE(font);
  int rebuilt = 0;
  // Listeners hear of every TrueType font, so only rebuilds of this one are counted.
  TrueTypeFont::AddRebuildListener([&](TrueTypeFont& f) { rebuilt += &f == font.get(); });
  TextSettings s;
  s.face = font.get();
  s.fontSize = 20;
  TextOutput out;
  TextLayout::Print("ABCDEFGHIJ", s, out);
  // Ten glyphs of size 20 do not fit in 64 by 64, so the picture grows once, up to its limit of
  // 128.
  EXPECT_EQ(rebuilt, 1) << "grew from 64 to 128";
  EXPECT_EQ(font->texture()->width(), 128);
  EXPECT_EQ(out.glyphs.size(), 40u) << "one layout sees all its glyphs after the rebuild";
  s.fontSize = 40;  // large glyphs soon fill the largest picture, which is then cleared
  for (const char* text : {"abcdefghij", "klmnopqrst", "uvwxyz0123", "456789KLMN"}) {
    TextLayout::Print(text, s, out);
    EXPECT_EQ(out.glyphs.size(), 40u) << text;
    // Stops at the first clearing, since further texts could fill the picture again and raise the
    // count past 2. The glyph count is checked before this, so it covers the layout during which
    // the clearing happened.
    if (rebuilt == 2) break;
  }
  EXPECT_EQ(rebuilt, 2);
  EXPECT_EQ(font->texture()->width(), 128);
}

TEST(TrueTypeFont, FoundByPlainFileNameOnly) {
  if (!std::filesystem::exists(kFontFile)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  {
    Engine engine;
    // A folder that does not exist must not keep the later ones from being searched.
    TrueTypeFont::AddSearchFolder("/nonexistent");
    TrueTypeFont::AddSearchFolder(std::filesystem::path(kFontFile).parent_path().string());
    auto font = TrueTypeFont::Find("DejaVuSans.ttf");
    ASSERT_TRUE(font);
    EXPECT_EQ(TrueTypeFont::Find("DejaVuSans.ttf"), font) << "shared per name";
    // This path would lead from the search folder to the real file, and the next one is its full
    // path. Both are refused because only a plain file name is accepted.
    EXPECT_FALSE(TrueTypeFont::Find("../dejavu/DejaVuSans.ttf"));
    EXPECT_FALSE(TrueTypeFont::Find(kFontFile));
    EXPECT_FALSE(TrueTypeFont::Find("missing.ttf"));
  }
  // The first engine has ended with its scope, so this one starts with no search folders.
  Engine engine;
  EXPECT_FALSE(TrueTypeFont::Find("DejaVuSans.ttf")) << "search folders reset with the engine";
}

}  // namespace
}  // namespace tessera::engine
