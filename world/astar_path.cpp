/*
 * Tracks the active path component through enable and disable, and advances its path service on
 * each Update.
 */
#include "world/astar_path.h"

#include "engine/scene/scene_object.h"

namespace tessera {
namespace {

engine::Ref<AstarPath>& Active() {
  static engine::Ref<AstarPath> active;
  return active;
}

}  // namespace

AstarPath* AstarPath::active() { return Active().get(); }

void AstarPath::OnEnable() { Active() = this; }

void AstarPath::OnDisable() {
  // When A and then B were enabled, disabling A must leave B active.
  if (Active().get() == this) Active().reset();
}

void AstarPath::Update() { _service.Tick(); }

}  // namespace tessera
