#pragma once
// GridMapSceneListener: runs `onApplicationQuit`, when set, as the
// application quits (authoring scenes save their work there).

#include <functional>

#include "engine/scene/component.h"

namespace tessera {

class GridMapSceneListener : public engine::Component {
 public:
  static std::function<void()>& onApplicationQuit();

  void OnApplicationQuit() override {
    if (const auto& action = onApplicationQuit()) action();
  }
};

}  // namespace tessera
