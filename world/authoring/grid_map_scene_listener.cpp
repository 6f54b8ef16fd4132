/*
 * Hands out the quit callback from named engine reset state, so code that sets it and the quitting
 * listener share one function object.
 */
#include "world/authoring/grid_map_scene_listener.h"

#include "engine/render/reset_state.h"

namespace tessera {
namespace {

struct QuitAction {
  std::function<void()> action;
};

}  // namespace

std::function<void()>& GridMapSceneListener::onApplicationQuit() {
  return engine::ResetState<QuitAction>("world_grid_map_scene_listener").action;
}

}  // namespace tessera
