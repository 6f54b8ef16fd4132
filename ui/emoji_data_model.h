#pragma once
// EmojiDataModel: what the emoji atlas holds. Animated emoji are sprites
// named by a prefix ("#" and one to three digits, such as "#12"), an
// underscore and a two-digit frame number: "#12_00", "#12_01", ...
// InitEmojiInfo counts the frames per prefix once per process (a later
// atlas is ignored); ReplaceEmojiPrefix turns the codes typed in a text
// into first-frame sprite names. Main thread; cleared with the engine.

#include <map>
#include <string>
#include <string_view>

namespace tessera {
namespace engine {
class UIAtlas;
}

class EmojiDataModel {
 public:
  static constexpr const char* EMOTION_PREFIX = "#";
  static constexpr int MAX_EMOJICOUNT = 10;

  // Counts the sprites per prefix (the first "#" and 1 to 3 digits in each
  // sprite's name). Nothing happens without an atlas or when already done.
  static void InitEmojiInfo(const engine::UIAtlas* atlas);
  static const std::map<std::string, int>& GetEmojiInfo();
  // Frames of a prefix, 0 when unknown.
  static int GetEmotionMaxFrameCount(std::string_view prefix);
  // Replaces each code "#" + 1..3 digits by its longest known prefix
  // (down to "#" and one digit) + "_00" + the digits cut off ("#123" with
  // "#12" known becomes "#12_003"); unknown codes stay. Every prefix used
  // is recorded in `used` at frame 0.
  static std::string ReplaceEmojiPrefix(std::string_view text, std::map<std::string, int>& used);
  // The text without its emoji codes (a code and a following "_" and two
  // digits, when present).
  static std::string StripEmojiPrefix(std::string_view text);
  // The frame's sprite name: prefix + "_" + two-digit frame.
  static std::string FrameName(std::string_view prefix, int frame);
};

}  // namespace tessera
