#pragma once
// What the area tool and the brush tool share while a designer edits a grid
// over a reference picture (one pixel per grid cell): the picture, the cell
// size, the edit mode (which hides the path service's graph drawing), the
// grid size taken from the picture, and the cell under a world position.
// Authoring scenes only; main thread.

#include <memory>
#include <string>

#include "engine/math/vector.h"
#include "engine/render/texture.h"
#include "engine/scene/component.h"

namespace tessera {

class GridEditBase : public engine::Component {
 public:
  std::shared_ptr<engine::Texture2D> gridRef;  // one pixel per cell
  float nodeSize = 0.32f;
  // Where EndEditMode(true) saves; not carried by this build, so saving
  // without it fails with a logged exception.
  std::string destinationPath;

  bool editMode() const { return _editMode; }
  int Width() const { return _width; }
  int Height() const { return _height; }

  // The cell of `position` in this tool's local space (truncated
  // quotients); false when outside the grid, with x and y then clamped in.
  bool GetTileIndexByWorldPos(engine::Vector3 position, int& x, int& y) const;

 protected:
  // Enters edit mode with the picture's size; false without a picture or
  // when already editing.
  bool Begin();
  // Leaves edit mode; the sizes go back to 0.
  void End();
  bool InGrid(int x, int y) const { return x >= 0 && y >= 0 && x < _width && y < _height; }
  // Writes `bytes` to the destination; a failure is logged as an exception.
  void Save(const std::string& what, std::span<const uint8_t> bytes) const;

 private:
  bool _editMode = false;
  int _width = 0;
  int _height = 0;
};

}  // namespace tessera
