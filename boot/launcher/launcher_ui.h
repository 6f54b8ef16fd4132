#pragma once
// The launcher's small helpers around the UI toolkit: where its views go
// (the object that carries the UI camera's event handler), how a view is
// made from its built-in template (the package's "Resources" folder, so the
// views work before the first update), and the log of the player's
// automatic dialog answers. Main thread only.
//
// Plain surfaces: a template's UITexture without a picture draws nothing;
// Paint gives the ones a view names a plain white picture, so their colour
// (set in the template) fills their box: panels, frames, bars.

#include <string>
#include <string_view>

#include "engine/core/per_engine.h"
#include "engine/engine.h"
#include "engine/scene/scene_object.h"

namespace tessera {
namespace engine {
class SceneObject;
class UIButton;
class UILabel;
class UITexture;
}  // namespace engine

class LauncherUI {
 public:
  // The UI root: the object of the UI camera that handles events. When the
  // scene has none, a "UIRoot" object with a root and a camera is made.
  static engine::SceneObject* Root();

  // An instance of the built-in template at `path` ("Built-inAssets/...")
  // under the UI root, or null when the package lacks it (logged).
  static engine::SceneObject* Instantiate(std::string_view path);

  // The named child's label / button; a button without a UIButton gets one.
  static engine::UILabel* Label(engine::SceneObject* root, std::string_view path);
  static engine::UIButton* Button(engine::SceneObject* root, std::string_view path);

  // Gives the UITexture at `path` under `root` the plain picture, when it
  // has none; null when there is no such texture.
  static engine::UITexture* Paint(engine::SceneObject* root, std::string_view path);

  // Code points of UTF-8 text.
  static size_t CharCount(std::string_view text);

  // A line in the engine's log that always shows, whatever the logging level.
  static void Note(const std::string& line);
};

// The single open instance of a launcher view, forgotten when the engine
// is torn down.
template <class T>
struct OpenView {
  engine::Ref<T> instance;
};

template <class T>
engine::Ref<T>& ViewInstance() {
  return engine::PerEngine<OpenView<T>>().instance;
}

}  // namespace tessera
