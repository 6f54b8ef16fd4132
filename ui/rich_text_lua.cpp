// EmojiAnimationController for scripts.

#include "engine/ui/ui_label.h"
#include "lua/engine_bindings/engine_values_lua.h"
#include "lua/lua_binding.h"
#include "ui/color_short_text.h"
#include "ui/emoji_animation_controller.h"
#include "ui/ui_label_lan.h"
#include "ui/ui_lua.h"

namespace tessera {

// Makes three components reachable from scripts, each declared with engine::Component as its base.
void RegisterRichText(lua::LuaState& state) {
  state.Class<EmojiAnimationController>("EmojiAnimationController")
      .Base<engine::Component>()
      .Method("SetEmojiText", &EmojiAnimationController::SetEmojiText);

  // lanList is bound straight to the member, with no accessor named for reads or writes.
  state.Class<UILabelLan>("UILabelLan")
      .Base<engine::Component>()
      .Field("lanList", &UILabelLan::lanList);

  // Bound through accessors, so an assignment from a script goes through SetColorArray.
  state.Class<ColorShortText>("ColorShortText")
      .Base<engine::Component>()
      .Property("colorArray", &ColorShortText::ColorArray, &ColorShortText::SetColorArray);
}

}  // namespace tessera
