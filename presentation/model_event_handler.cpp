/*
 * Drops repeated visibility reports and stores the new state before running the action, so the
 * action already reads the current isVisible.
 */
#include "presentation/model_event_handler.h"

namespace tessera {

void ModelEventHandler::OnBecameVisible() {
  if (isVisible) return;
  isVisible = true;
  if (visibleAction) visibleAction();
}

void ModelEventHandler::OnBecameInvisible() {
  if (!isVisible) return;
  isVisible = false;
  if (invisibleAction) invisibleAction();
}

}  // namespace tessera
