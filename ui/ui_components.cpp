#include "ui/ui_components.h"

#include "engine/scene/component_registry.h"
#include "ui/bind_guide_object.h"
#include "ui/ui_delay_player.h"
#include "ui/ui_event_handler.h"

namespace tessera {

void RegisterUiComponents(engine::ComponentRegistry& registry) {
  registry.Register<UIEventHandler>("UIEventHandler");
  registry.Register<UIDelayPlayer>("UIDelayPlayer");
  registry.Register<BindGuideObject>("BindGuideObject");
}

}  // namespace tessera
