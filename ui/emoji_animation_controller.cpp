/*
 * Rewrites a label's text so that its emoji codes name sprite frames, then steps those names on a
 * timer. SetEmojiText fills the prefix map and the built string together, and Update edits that
 * same string in place. The frame stored in the map must therefore match the name now in the
 * string, or the search finds nothing to replace.
 */
#include "ui/emoji_animation_controller.h"

#include "engine/engine.h"
#include "engine/render/ui_atlas.h"
#include "engine/ui/ui_font_links.h"
#include "engine/ui/ui_label.h"
#include "ui/emoji_data_model.h"

namespace tessera {
namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  // Resuming after the inserted text keeps a replacement from being matched again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

engine::UILabel* EmojiAnimationController::Label() {
  if (!_label) _label = sceneObject()->GetComponent<engine::UILabel>();
  return _label.get();
}

bool EmojiAnimationController::SetEmojiText(const std::string& content) {
  engine::UILabel* label = Label();
  if (!label) return false;
  if (content.find('#') == std::string::npos) {
    // An empty map stops Update from writing the previous text back over this one.
    _dynamicEmojiDic.clear();
    _strBuilder.clear();
    label->set_text(content);
    return false;
  }
  if (const auto& font = label->bitmapFont()) {
    if (auto emoji = engine::UIFontLinks::EmojiFont(*engine::UIFontLinks::Resolve(font))) {
      EmojiDataModel::InitEmojiInfo(emoji->atlas().get());
    }
  }
  _dynamicEmojiDic.clear();
  _strBuilder = EmojiDataModel::ReplaceEmojiPrefix(content, _dynamicEmojiDic);
  _timer = 0;
  label->set_text(_strBuilder);
  return true;
}

void EmojiAnimationController::Update() {
  if (_dynamicEmojiDic.empty()) return;
  _timer += engine::Engine::Current().time().deltaTime();
  if (_timer <= FRAME_INTERVAL) return;
  for (auto& [prefix, frame] : _dynamicEmojiDic) {
    const int count = EmojiDataModel::GetEmotionMaxFrameCount(prefix);
    // With 3 frames this runs 0, 1, 2, 0; a count of 0 also gives 0.
    const int next = frame + 1 < count ? frame + 1 : 0;
    ReplaceAll(_strBuilder, EmojiDataModel::FrameName(prefix, frame), EmojiDataModel::FrameName(prefix, next));
    frame = next;
  }
  if (engine::UILabel* label = Label()) label->set_text(_strBuilder);
  // Time beyond the interval is dropped, so one long frame advances the emoji by one step, not
  // several.
  _timer = 0;
}

}  // namespace tessera
