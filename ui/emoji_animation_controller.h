#pragma once
// EmojiAnimationController: plays the animated emoji of the label on its
// object. SetEmojiText turns the emoji codes of a text into first-frame
// sprite names of the label's emoji atlas (see EmojiDataModel) and, from
// then on, every FRAME_INTERVAL seconds moves every emoji of the label one
// frame on (back to frame 0 after the last), all emoji of one prefix in
// step. Labels without animated emoji cost nothing per frame. Main thread.

#include <map>
#include <string>

#include "engine/scene/scene_object.h"

namespace tessera {
namespace engine {
class UILabel;
}

class EmojiAnimationController : public engine::Component {
 public:
  static constexpr float FRAME_INTERVAL = 0.25f;

  // Sets the label text; true when it holds animated emoji (false too when
  // the object has no label).
  bool SetEmojiText(const std::string& content);

  // Prefix -> current frame, for this label.
  const std::map<std::string, int>& dynamicEmoji() const { return _dynamicEmojiDic; }

  void Update() override;

 private:
  engine::UILabel* Label();

  engine::Ref<engine::UILabel> _label;
  std::map<std::string, int> _dynamicEmojiDic;
  std::string _strBuilder;
  float _timer = 0;
};

}  // namespace tessera
