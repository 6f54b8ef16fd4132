/*
 * Turns a per-frame viewport test into change events: starting a watch reports the current state
 * unconditionally, and Update then reports only results that differ from isVisible.
 */
#include "world/walker_event_handler.h"

#include "assets/global_event_hanlder.h"
#include "engine/scene/scene_object.h"

namespace tessera {

void WalkerEventHandler::StartCheckVisible(int id, float area, engine::Camera* camera) {
  // An area of 1.1 gives the window [-0.1, 1.1].
  minX = minY = 1 - area;
  maxX = maxY = area;
  eventid = id;
  _gameCamera = camera;
  isVisible = ComputeVisible();
  Report();
}

// Sends no event; isVisible keeps its last value.
void WalkerEventHandler::StopCheckVisible() {
  _gameCamera.reset();
  eventid = -1;
  minX = minY = 0;
  maxX = maxY = 1;
}

bool WalkerEventHandler::ComputeVisible() const {
  const engine::Camera* camera = _gameCamera.get();
  if (!camera || !camera->isActiveAndEnabled()) return false;
  const engine::Vector3 v = camera->WorldToViewportPoint(transform().position());
  return v.x >= minX && v.x <= maxX && v.y >= minY && v.y <= maxY;
}

void WalkerEventHandler::Report() const { GlobalEventHanlder::Call(eventid, isVisible); }

void WalkerEventHandler::Update() {
  // An id of 0 or less gets the initial report but no polling.
  if (eventid <= 0) return;
  const bool visible = ComputeVisible();
  if (visible == isVisible) return;
  isVisible = visible;
  Report();
}

}  // namespace tessera
