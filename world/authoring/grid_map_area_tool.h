#pragma once
// GridMapAreaTool: edits a digit grid that marks map areas over a reference
// picture. The grid is a text asset: one line per row separated by "\n",
// the first line the top row, each character a cell value "0" to "5".
// Cells of value 1 get a marker cube under the scene object "_Cubes".
// Authoring scenes only; main thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/text_asset.h"
#include "engine/scene/scene_object.h"
#include "world/authoring/grid_edit_base.h"

namespace tessera {

class GridMapAreaTool : public GridEditBase {
 public:
  // Display colours per value, opacity 0.2: white, red, green, blue, yellow, cyan.
  static const engine::Color ColorChannnel[6];

  std::shared_ptr<engine::TextAsset> textAssetData;

  void Start() override;
  // With a grid text and outside edit mode: fills the cell values.
  void BeginEditMode();
  // With `save`, writes the grid back as text to the engine's log and the destination.
  void EndEditMode(bool save);
  // The value's colour after updating the cell's marker; black without a grid.
  engine::Color GetPixelColor(int x, int y);
  void AddCube(int x, int y);
  void ShowCube(bool show);
  void SetValue(int x, int y, int value);
  void SetRectValue(int x0, int y0, int x1, int y1, int value);
  void Clear() { textAssetData.reset(); }

  int Value(int x, int y) const { return InGrid(x, y) && !_lineData.empty() ? _lineData[Index(x, y)] : 0; }
  std::string GridText() const;
  std::size_t cubeCount() const { return _cubes.size(); }

 private:
  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(x) * Height() + y; }

  std::vector<int> _lineData;  // [Width][Height]
  engine::Ref<engine::SceneObject> _cubesRoot;
  std::map<std::string, engine::Ref<engine::SceneObject>> _cubes;
};

}  // namespace tessera
