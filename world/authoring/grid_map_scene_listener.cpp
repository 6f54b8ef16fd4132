/*
 * Stores one quit callback per engine, shared by the listeners and set through the returned
 * reference.
 */
#include "world/authoring/grid_map_scene_listener.h"

#include "engine/core/per_engine.h"

namespace tessera {
namespace {

struct QuitAction {
  std::function<void()> action;
};

}  // namespace

std::function<void()>& GridMapSceneListener::onApplicationQuit() {
  return engine::PerEngine<QuitAction>().action;
}

}  // namespace tessera
