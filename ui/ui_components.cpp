/*
 * Ties each interface component class to a type-name string in the registry passed in, in one
 * function with one registration per class.
 */
#include "ui/ui_components.h"

#include "engine/scene/component_registry.h"
#include "ui/bind_guide_object.h"
#include "ui/color_short_text.h"
#include "ui/emoji_animation_controller.h"
#include "ui/hud.h"
#include "ui/screen_resize_manager.h"
#include "ui/touch_joystick.h"
#include "ui/ui_label_lan.h"
#include "ui/ui_label_hud.h"
#include "ui/ui_delay_player.h"
#include "ui/ui_event_handler.h"

namespace tessera {

void RegisterUiComponents(engine::ComponentRegistry& registry) {
  // The string is the key that scene templates and scripts look a component up by, so it has to
  // stay the same even if the C++ class is renamed.
  registry.Register<UIEventHandler>("UIEventHandler");
  registry.Register<UIDelayPlayer>("UIDelayPlayer");
  registry.Register<BindGuideObject>("BindGuideObject");
  registry.Register<Hud>("Hud");
  registry.Register<UILabelHUD>("UILabelHUD");
  registry.Register<ColorShortText>("ColorShortText");
  registry.Register<EmojiAnimationController>("EmojiAnimationController");
  registry.Register<UILabelLan>("UILabelLan");
  registry.Register<TouchJoystick>("TouchJoystick");
  registry.Register<AutoBasedOnFullHeight>("AutoBasedOnFullHeight");
  registry.Register<AutoBasedOnFullWidth>("AutoBasedOnFullWidth");
}

}  // namespace tessera
