/*
 * Counts Init calls per engine; the runtime is up while the count is above zero.
 */
#include "engine/runtimes/live2d/live2d.h"

#include "engine/core/per_engine.h"

namespace tessera::engine::live2d {
namespace {

struct RuntimeState {
  int users = 0;
};
RuntimeState& State() { return PerEngine<RuntimeState>(); }

}  // namespace

void Live2D::Init() { ++State().users; }

void Live2D::Dispose() {
  // A negative count would swallow the next Init.
  if (State().users > 0) --State().users;
}

bool Live2D::IsInitialized() { return State().users > 0; }

int Live2D::users() { return State().users; }

}  // namespace tessera::engine::live2d
