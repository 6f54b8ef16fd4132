#include "io/json_helper.h"

#include "logging/game_debug.h"
#include "engine/log/engine_log.h"

namespace tessera {

void JsonHelper::LogFailure(const std::exception& e) {
  GameDebug::LogError(engine::ExceptionTypeName(e) + ": " + e.what());
}

}  // namespace tessera
