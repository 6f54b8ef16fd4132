/*
 * Holds the edit session shared by the grid tools: Begin takes the picture's size and hides the
 * graph drawing, End resets the size and shows the drawing again. Cell lookups depend on that
 * size, so outside a session each position counts as outside the grid.
 */
#include "world/authoring/grid_edit_base.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/scene/transform.h"
#include "io/file_io.h"
#include "logging/game_debug.h"
#include "world/astar_path.h"

namespace tessera {
namespace {

void ShowGraphs(bool show) {
  if (AstarPath* astar = AstarPath::active()) astar->showGraphs = show;
}

}  // namespace

bool GridEditBase::Begin() {
  if (!gridRef || _editMode) return false;
  _editMode = true;
  ShowGraphs(false);
  _width = gridRef->width();
  _height = gridRef->height();
  return true;
}

void GridEditBase::End() {
  _editMode = false;
  ShowGraphs(true);
  _width = _height = 0;
}

bool GridEditBase::GetTileIndexByWorldPos(engine::Vector3 position, int& x, int& y) const {
  const engine::Vector3 local = transform().InverseTransformPoint(position);
  const auto cell = [&](float v) {
    // At a cell size of 0.32 a local 0.7 gives 2.19, so cell 2. A non-finite quotient becomes -1,
    // outside the grid, and the clamp keeps the cast within int.
    const double q = nodeSize > 0 ? std::trunc(static_cast<double>(v) / nodeSize) : 0.0;
    return static_cast<int>(std::clamp(std::isfinite(q) ? q : -1.0, -1e9, 1e9));
  };
  x = cell(local.x);
  y = cell(local.y);
  const bool inside = InGrid(x, y);
  x = std::clamp(x, 0, std::max(_width - 1, 0));
  y = std::clamp(y, 0, std::max(_height - 1, 0));
  return inside;
}

void GridEditBase::Save(const std::string& what, std::span<const uint8_t> bytes) const {
  try {
    if (destinationPath.empty()) throw std::runtime_error("no destination file set for the " + what);
    ReplaceFileBytes(destinationPath, bytes);
  } catch (const std::exception& e) {
    GameDebug::LogException(e);
  }
}

}  // namespace tessera
