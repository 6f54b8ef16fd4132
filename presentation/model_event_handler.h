#pragma once
// ModelEventHandler: turns the engine's visibility reports for the renderer
// on its object into two actions: `visibleAction` when the object comes into
// some camera's view, `invisibleAction` when no camera sees it any more.
// Each runs only on a change of `isVisible`. Main thread only.

#include <functional>

#include "engine/render/render_model.h"
#include "engine/scene/component.h"

namespace tessera {

class ModelEventHandler : public engine::Component, public engine::RenderListener {
 public:
  bool isVisible = false;
  std::function<void()> visibleAction;
  std::function<void()> invisibleAction;

  void OnBecameVisible() override;
  void OnBecameInvisible() override;
};

}  // namespace tessera
