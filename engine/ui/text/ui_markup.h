#pragma once
// The toolkit's label markup, read left to right while text is laid out:
//
//   [RRGGBB] [RRGGBBAA]  push a colour (hex, any case); [-] pops it
//   [AA]                 alpha (two hex digits) for what follows
//   [b] [/b]  [i] [/i]   bold, italic
//   [u] [/u]  [s] [/s]   underline, strikethrough
//   [sub] [/sub]  [sup] [/sup]   subscript, superscript
//   [url=ADDRESS] [/url] a link region (ADDRESS up to the next "]", at most
//                        MAX_URL bytes, no line break)
//   [c] [/c]             ignore colours (text keeps the base colour)
//
// Tags are lower case; anything else in brackets is ordinary text.
//
// Other notations can be added as extensions: an extension owns one trigger
// byte (for example '#', for colour letters) and is asked first whenever
// that byte starts a position; it may change the state (push or pop
// colours) and says how many bytes it consumed. Extensions are installed
// for the process and cleared when an Engine is destroyed. Main thread only.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vector.h"

namespace tessera::engine {

enum class ScriptPosition { Normal, Subscript, Superscript };

// The running state of the markup while one text is read.
struct MarkupState {
  std::vector<Color> colors{Color::white()};  // colour stack; [0] is the base colour
  float alpha = 1;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  bool ignoreColor = false;
  ScriptPosition script = ScriptPosition::Normal;
  std::string_view url;  // inside [url=...]: the address (points into the text)

  void Reset(Color base);
  // Pushes a colour; its alpha is multiplied by the base colour's alpha.
  void PushColor(Color c);
  // Pops the top colour; the base colour is never removed.
  bool PopColor();
  // The colour of the next glyph: the top colour (the base under [c]) times alpha.
  Color current() const;
};

class MarkupExtension {
 public:
  virtual ~MarkupExtension() = default;
  // The byte that starts the notation.
  virtual char trigger() const = 0;
  // Called at text[index] == trigger(); returns the bytes consumed, or 0 to
  // leave the position to the ordinary markup and text.
  virtual size_t Parse(std::string_view text, size_t index, MarkupState& state) const = 0;
};

class UIMarkup {
 public:
  static constexpr size_t MAX_URL = 2048;

  // The markup at text[index], if any: an installed extension at its trigger
  // byte, else a tag at '['. Updates `state` and returns the bytes consumed;
  // 0 means text[index] is ordinary text.
  static size_t Parse(std::string_view text, size_t index, MarkupState& state);
  // Only the bracket tags (no extensions).
  static size_t ParseTag(std::string_view text, size_t index, MarkupState& state);

  // The text with every markup removed (as a label without colours shows it).
  static std::string StripMarkup(std::string_view text);
  // "RRGGBB" (upper case) of a colour.
  static std::string EncodeColor(Color c);
  // Six or eight hex digits; false (out untouched) for anything else.
  static bool ParseColor(std::string_view hex, Color& out);

  // Extensions. A second extension with the same trigger is tried after the first.
  static void InstallExtension(std::shared_ptr<const MarkupExtension> extension);
  static void RemoveExtension(const MarkupExtension* extension);
  static bool HasExtensionFor(char byte);
};

}  // namespace tessera::engine
