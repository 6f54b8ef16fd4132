/*
 * Keeps a count of Live2D users that Init raises and Dispose lowers, never below zero; the runtime
 * counts as initialised while it is positive.
 */
#include "engine/runtimes/live2d/live2d.h"

#include "engine/render/reset_state.h"

namespace tessera::engine::live2d {
namespace {

struct RuntimeState {
  int users = 0;
};
RuntimeState& State() { return ResetState<RuntimeState>("live2d"); }

}  // namespace

void Live2D::Init() { ++State().users; }

void Live2D::Dispose() {
  if (State().users > 0) --State().users;
}

bool Live2D::IsInitialized() { return State().users > 0; }

int Live2D::users() { return State().users; }

}  // namespace tessera::engine::live2d
