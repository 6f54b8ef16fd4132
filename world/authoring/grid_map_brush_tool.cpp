/*
 * Edits a private copy of the reference picture, so the picture itself stays unchanged while
 * painting. BeginEditMode makes the copy, the setters write to it, and EndEditMode encodes it
 * before dropping it. Outside that span the setters do nothing.
 */
#include "world/authoring/grid_map_brush_tool.h"

#include <algorithm>

namespace tessera {

void GridMapBrushTool::BeginEditMode() {
  if (!gridRef || editMode() || !Begin()) return;
  // Begin has just taken Width and Height from the picture, so the copied pixel array fits the new
  // texture.
  _gridRefTemp = std::make_shared<engine::Texture2D>(Width(), Height());
  _gridRefTemp->SetPixels(gridRef->GetPixels());
  _gridRefTemp->Apply();
}

void GridMapBrushTool::EndEditMode(bool save) {
  End();
  if (save && _gridRefTemp) Save("painted picture", _gridRefTemp->EncodeToPNG());
  _gridRefTemp.reset();
}

engine::Color GridMapBrushTool::GetPixelColor(int x, int y) const {
  // Checked against the copy's own size, not the edit-mode size.
  if (!_gridRefTemp || x < 0 || y < 0 || x >= _gridRefTemp->width() || y >= _gridRefTemp->height()) {
    return engine::Color::black();
  }
  return _gridRefTemp->GetPixel(x, y);
}

void GridMapBrushTool::SetColor(int x, int y, engine::Color c) {
  if (!_gridRefTemp || x < 0 || y < 0 || x >= _gridRefTemp->width() || y >= _gridRefTemp->height()) return;
  _gridRefTemp->SetPixel(x, y, c);
}

// Reads the pixel, replaces one component and writes it back: channel 3 with 0.5 changes only the
// opacity. A cell outside the picture reads as black, but SetColor then drops the write.
void GridMapBrushTool::SetColorChannel(int x, int y, float val, int channel) {
  // `channel` indexes the array of four pointers below, so other numbers must be turned away
  // first.
  if (!_gridRefTemp || channel < 0 || channel > 3) return;
  engine::Color c = GetPixelColor(x, y);
  float* channels[] = {&c.r, &c.g, &c.b, &c.a};
  *channels[channel] = val;
  SetColor(x, y, c);
}

void GridMapBrushTool::SetRectColor(int x0, int y0, int x1, int y1, engine::Color c) {
  for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) SetColor(x, y, c);
  }
}

void GridMapBrushTool::SetRectColorChannel(int x0, int y0, int x1, int y1, float val, int channel) {
  for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
    // Each cell is read and written separately, so the other three channels keep their own value
    // per pixel.
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) SetColorChannel(x, y, val, channel);
  }
}

}  // namespace tessera
