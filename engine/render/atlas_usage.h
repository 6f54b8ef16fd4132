#pragma once
// Which interface atlases are drawn: the draw-call registry's side of the
// atlas texture release. The UI toolkit reports each draw call it creates
// with the name of its texture (NoteDrawCall) and installs the test that
// tells whether an active draw call now draws with a texture
// (SetActiveTest); it also installs the panel rebuild used after a full
// release. Without a toolkit no draw call is active.
//
// IsAtlasCanUnload(atlasName, firstCheck): an atlas is active when some
// active draw call's texture name, without a leading "V2_", equals
// atlasName. If firstCheck and the atlas is not active: forget the name,
// yes. Otherwise no when the name was not noted since it was last
// forgotten; else yes (forgetting it) when not active, no when active.
// So an atlas is released the first time it is found idle, and after that
// only if a draw call has used it since and nothing draws it now.
// Main thread; resets with the engine.

#include <functional>
#include <string>
#include <string_view>

namespace tessera::engine {

class AtlasUsage {
 public:
  // A draw call was created drawing with a texture of this name.
  static void NoteDrawCall(std::string_view textureName);
  // Answers whether an active draw call draws with a texture whose name,
  // without a leading "V2_", equals the argument.
  static void SetActiveTest(std::function<bool(std::string_view atlasName)> test);
  static void SetPanelRebuild(std::function<void()> rebuild);

  static bool IsAtlasCanUnload(std::string_view atlasName, bool firstCheck);
  static bool IsActive(std::string_view atlasName);
  static bool WasNoted(std::string_view atlasName);
  static void RebuildAllPanels();
};

// A texture name as atlases know it: without a leading "V2_".
inline std::string_view AtlasNameOfTexture(std::string_view textureName) {
  return textureName.starts_with("V2_") ? textureName.substr(3) : textureName;
}

}  // namespace tessera::engine
