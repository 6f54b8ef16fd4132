#pragma once
// ReloadNotice: the short line development mode draws over the game after
// each hot reload ("reloaded game/tour.lua"), a light text on a dark band
// along the top of the window. It is an interface tree of its own, built on
// the first notice: a root with a camera of its own above every game camera
// that draws only the notice's layer, and no UI camera, so the game's
// pictures, hit tests and clicks stay as they were; it survives the game's
// scene loads. It is laid out for the interface's size when shown. Main
// thread only; the engine must outlive it.

#include <string>

#include "engine/scene/scene_object.h"

namespace tessera::player {

class ReloadNotice {
 public:
  void Show(const std::string& text);
  void Hide();

  // The colour of the band behind the text.
  static constexpr float kBand[4] = {0.36f, 0.22f, 0.04f, 0.92f};

 private:
  void Build();

  engine::Ref<engine::SceneObject> root_;
  engine::Ref<engine::SceneObject> band_;
  engine::Ref<engine::SceneObject> label_;
};

}  // namespace tessera::player
