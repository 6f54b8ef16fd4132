// EmojiAnimationController for scripts.

#include "lua/lua_binding.h"
#include "ui/emoji_animation_controller.h"
#include "ui/ui_lua.h"

namespace tessera {

// The class is registered over engine::Component as its base, and SetEmojiText is the one method
// added here.
void RegisterRichText(lua::LuaState& state) {
  state.Class<EmojiAnimationController>("EmojiAnimationController")
      .Base<engine::Component>()
      .Method("SetEmojiText", &EmojiAnimationController::SetEmojiText);
}

}  // namespace tessera
