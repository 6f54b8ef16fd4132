#pragma once
// GridMapBrushTool: paints a reference picture cell by cell (one pixel per
// cell) on an editable copy, saved as PNG. Colour channels are numbered
// R = 0, G = 1, B = 2, A = 3. Authoring scenes only; main thread.

#include <memory>

#include "world/authoring/grid_edit_base.h"

namespace tessera {

class GridMapBrushTool : public GridEditBase {
 public:
  // With a picture and outside edit mode: makes the editable copy.
  void BeginEditMode();
  // With `save`, writes the copy as PNG to the destination; drops the copy.
  void EndEditMode(bool save);
  // The copy's pixel, or black without a copy.
  engine::Color GetPixelColor(int x, int y) const;
  void SetColor(int x, int y, engine::Color c);
  void SetColorChannel(int x, int y, float val, int channel);
  void SetRectColor(int x0, int y0, int x1, int y1, engine::Color c);
  void SetRectColorChannel(int x0, int y0, int x1, int y1, float val, int channel);

  const engine::Texture2D* gridRefTemp() const { return _gridRefTemp.get(); }

 private:
  std::shared_ptr<engine::Texture2D> _gridRefTemp;
};

}  // namespace tessera
