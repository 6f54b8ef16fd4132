/*
 * Only reports an unset id; the component stays in place either way.
 */
#include "ui/bind_guide_object.h"

#include "logging/game_debug.h"

namespace tessera {

void BindGuideObject::Start() {
  if (guideId == 0) GameDebug::LogError("未定义引导ID");
}

}  // namespace tessera
