// The label markup: tags, colours, the extension hook, stripping.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/ui/text/ui_markup.h"

namespace tessera::engine {
namespace {

std::string Hex(Color c) {
  char buf[16];
  // Adding 0.5 rounds to the nearest step: 0.5 * 255 + 0.5 = 128, printed as 80. Eight digits and
  // the closing zero fit the buffer for channels from 0 to 1.
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f),
                int(c.b * 255 + 0.5f), int(c.a * 255 + 0.5f));
  return buf;
}

// Each printed byte with its colour and style, "a:FF0000FF:bu", joined by spaces.
std::string Read(std::string_view text, Color base = Color::white()) {
  MarkupState state;
  state.Reset(base);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    // Parse returns the number of bytes it consumed and updates the state. Zero means there is no
    // notation at this position, so the byte is printed as text.
    if (size_t used = UIMarkup::Parse(text, i, state)) {
      i += used;
      continue;
    }
    if (!out.empty()) out += ' ';
    out += text[i++];
    out += ':' + Hex(state.current()) + ':';
    if (state.bold) out += 'b';
    if (state.italic) out += 'i';
    if (state.underline) out += 'u';
    if (state.strikethrough) out += 's';
    if (state.script == ScriptPosition::Subscript) out += 'v';
    if (state.script == ScriptPosition::Superscript) out += '^';
    if (!state.url.empty()) out += "@" + std::string(state.url);
  }
  return out;
}

TEST(UIMarkup, TagTable) {
  // Hex digits count as a colour in groups of two (alpha alone), six or eight, in either case,
  // while tag names must be lower case. Inside [c] the colours are still pushed but not shown, so
  // in that row x stays white and y, after [/c], is red.
  struct Case {
    const char* text;
    const char* read;
  } cases[] = {
      {"[ff0000]r[-]w", "r:FF0000FF: w:FFFFFFFF:"},
      {"[FF0000]a[00ff00]b[-]c[-]d", "a:FF0000FF: b:00FF00FF: c:FF0000FF: d:FFFFFFFF:"},
      {"[-][-]x", "x:FFFFFFFF:"},  // the base colour is never popped
      {"[0000FF80]x", "x:0000FF80:"},
      {"[80]x[ff]y", "x:FFFFFF80: y:FFFFFFFF:"},
      {"[b]1[/b][i]2[/i][u]3[/u][s]4[/s]", "1:FFFFFFFF:b 2:FFFFFFFF:i 3:FFFFFFFF:u 4:FFFFFFFF:s"},
      {"[sub]1[/sub][sup]2[/sup]3", "1:FFFFFFFF:v 2:FFFFFFFF:^ 3:FFFFFFFF:"},
      {"[url=http://a/b?c]L[/url]x", "L:FFFFFFFF:@http://a/b?c x:FFFFFFFF:"},
      {"[c][ff0000]x[/c]y", "x:FFFFFFFF: y:FF0000FF:"},
      // Not tags: printed as they are.
      {"[x]", "[:FFFFFFFF: x:FFFFFFFF: ]:FFFFFFFF:"},
      {"[ff00]", "[:FFFFFFFF: f:FFFFFFFF: f:FFFFFFFF: 0:FFFFFFFF: 0:FFFFFFFF: ]:FFFFFFFF:"},
      {"[gg0000]", "[:FFFFFFFF: g:FFFFFFFF: g:FFFFFFFF: 0:FFFFFFFF: 0:FFFFFFFF: 0:FFFFFFFF: 0:FFFFFFFF: ]:FFFFFFFF:"},
      {"[B]", "[:FFFFFFFF: B:FFFFFFFF: ]:FFFFFFFF:"},
      {"[b", "[:FFFFFFFF: b:FFFFFFFF:"},
      {"[url=a\nb]", "[:FFFFFFFF: u:FFFFFFFF: r:FFFFFFFF: l:FFFFFFFF: =:FFFFFFFF: a:FFFFFFFF: \n:FFFFFFFF: b:FFFFFFFF: ]:FFFFFFFF:"},
      {"[", "[:FFFFFFFF:"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.text), c.read) << c.text;
}

TEST(UIMarkup, PushedColoursTakeTheBaseAlpha) {
  EXPECT_EQ(Read("[ff0000]x", Color{1, 1, 1, 0.5f}), "x:FF000080:");
  // The two alphas multiply: 80 is 128 of 255, and half of it is 64, printed as 40.
  EXPECT_EQ(Read("[ff000080]x", Color{1, 1, 1, 0.5f}), "x:FF000040:");
}

TEST(UIMarkup, UnterminatedLinkIsText) {
  std::string text = "[url=" + std::string(UIMarkup::MAX_URL + 10, 'a') + "]";
  MarkupState state;
  EXPECT_EQ(UIMarkup::ParseTag(text, 0, state), 0u) << "addresses longer than MAX_URL are not links";
  // An empty address is still a tag, so all six bytes are consumed.
  EXPECT_EQ(UIMarkup::ParseTag("[url=]", 0, state), 6u);
}

TEST(UIMarkup, StripAndColourText) {
  // Known tags vanish, even a [-] that closes a colour, but [x] is not a tag and stays.
  EXPECT_EQ(UIMarkup::StripMarkup("[b]hi[/b] [ff0000]there[-][x]"), "hi there[x]");
  // Six digits without alpha; 0.5 rounds up to 128, which is 80.
  EXPECT_EQ(UIMarkup::EncodeColor(Color{1, 0.5f, 0, 1}), "FF8000");
  Color c;
  EXPECT_TRUE(UIMarkup::ParseColor("00ff0080", c));
  EXPECT_EQ(Hex(c), "00FF0080");
  // Five digits match no colour length, and in the next check the sixth character is not a hex
  // digit.
  EXPECT_FALSE(UIMarkup::ParseColor("00ff0", c));
  EXPECT_FALSE(UIMarkup::ParseColor("00ff0z", c));
}

// Colour letters as the framework adds them: "#X" pushes the palette colour
// of X, "#n" ends it, anything else after '#' is left alone.
class LetterColours : public MarkupExtension {
 public:
  char trigger() const override { return '#'; }
  size_t Parse(std::string_view text, size_t index, MarkupState& state) const override {
    // A trigger at the very end has no letter after it. Returning 0 leaves it to be printed.
    if (index + 1 >= text.size()) return 0;
    const char letter = text[index + 1];
    if (letter == 'n') {
      // The bottom entry is the base colour, so a pop needs at least two entries. The notation is
      // consumed either way and never shows up as text.
      if (state.colors.size() >= 2) state.PopColor();
      return 2;
    }
    if (letter == 'R') {
      state.PushColor(Color{1, 0, 0, 1});
      return 2;
    }
    return 0;
  }
};

TEST(UIMarkup, ExtensionsAddNotationsAndResetWithTheEngine) {
  {
    Engine engine;
    auto letters = std::make_shared<LetterColours>();
    UIMarkup::InstallExtension(letters);
    EXPECT_EQ(Read("#Ra#nb"), "a:FF0000FF: b:FFFFFFFF:");
    EXPECT_EQ(Read("#nx"), "x:FFFFFFFF:") << "#n is consumed even with nothing to end";
    EXPECT_EQ(Read("#Z#12"), "#:FFFFFFFF: Z:FFFFFFFF: #:FFFFFFFF: 1:FFFFFFFF: 2:FFFFFFFF:");
    // The stack grows to base, green, red for the a. The #n removes red, [-] removes green, so b
    // is white again, and the lone # at the end is printed.
    EXPECT_EQ(Read("[00ff00]#Ra#n[-]b#"), "a:FF0000FF: b:FFFFFFFF: #:FFFFFFFF:");
    EXPECT_EQ(UIMarkup::StripMarkup("#Rred#n"), "red");
    // Removal goes by the object's address; the local shared pointer keeps the extension alive to
    // be installed again.
    UIMarkup::RemoveExtension(letters.get());
    EXPECT_EQ(UIMarkup::StripMarkup("#Rred#n"), "#Rred#n");
    // Installed once more so that the engine's end has something to remove, which the check after
    // the scope looks for.
    UIMarkup::InstallExtension(letters);
  }
  EXPECT_FALSE(UIMarkup::HasExtensionFor('#')) << "extensions end with the engine";
}

}  // namespace
}  // namespace tessera::engine
