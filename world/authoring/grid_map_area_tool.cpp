/*
 * Turns digit text into editable cell values and back, with marker cubes for some cells.
 * BeginEditMode parses the text into a grid of the picture's size, SetValue and SetRectValue
 * change it, and GetPixelColor returns a cell's colour while creating or removing its marker.
 * EndEditMode turns the values into text again.
 */
#include "world/authoring/grid_map_area_tool.h"

#include <algorithm>

#include "logging/game_debug.h"

namespace tessera {
namespace {

std::string CubeKey(int x, int y) { return "x=" + std::to_string(x) + ",y=" + std::to_string(y); }

std::string Decimal(float v) {
  std::string s = std::to_string(v);
  // to_string gives six decimals, so 0.480000 shortens to 0.48, and 2.000000 to 2 once the bare
  // point is dropped.
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

const engine::Color GridMapAreaTool::ColorChannnel[6] = {
    {1, 1, 1, 0.2f}, {1, 0, 0, 0.2f}, {0, 1, 0, 0.2f}, {0, 0, 1, 0.2f}, {1, 0.92f, 0.016f, 0.2f}, {0, 1, 1, 0.2f},
};

void GridMapAreaTool::Start() {
  engine::SceneObject* root = engine::SceneObject::Find("_Cubes");
  if (!root) root = engine::SceneObject::Create("_Cubes");
  _cubesRoot = root;
}

void GridMapAreaTool::BeginEditMode() {
  if (!textAssetData || editMode() || !Begin()) return;
  _lineData.assign(static_cast<std::size_t>(Width()) * Height(), 0);
  std::vector<std::string_view> lines;
  const std::string_view text = textAssetData->text();
  // The bound includes text.size(), so text ending in a newline yields one more, empty line, which
  // takes row 0 and moves the others up by one.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  const int count = static_cast<int>(lines.size());
  for (int i = 0; i < count; ++i) {
    const int y = count - 1 - i;
    for (int x = 0; x < static_cast<int>(lines[static_cast<std::size_t>(i)].size()); ++x) {
      const char c = lines[static_cast<std::size_t>(i)][static_cast<std::size_t>(x)];
      // Other characters and cells beyond the picture are skipped. Digits 6 to 9 are kept as read,
      // while SetValue limits values to 5.
      if (InGrid(x, y) && c >= '0' && c <= '9') _lineData[Index(x, y)] = c - '0';
    }
  }
}

std::string GridMapAreaTool::GridText() const {
  std::string text;
  for (int y = Height() - 1; y >= 0; --y) {
    for (int x = 0; x < Width(); ++x) text += static_cast<char>('0' + Value(x, y));
    if (y > 0) text += '\n';
  }
  return text;
}

void GridMapAreaTool::EndEditMode(bool save) {
  // Built before End, which sets the sizes to 0 and would leave the text empty.
  const std::string text = GridText();
  End();
  if (save) {
    GameDebug::Log(text);
    Save("area grid", std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
}

engine::Color GridMapAreaTool::GetPixelColor(int x, int y) {
  if (_lineData.empty() || !InGrid(x, y)) return engine::Color::black();
  AddCube(x, y);
  return ColorChannnel[std::clamp(Value(x, y), 0, 5)];
}

void GridMapAreaTool::AddCube(int x, int y) {
  const std::string key = CubeKey(x, y);
  auto found = _cubes.find(key);
  // A cell that changed from 1 to another value loses its cube and its entry here.
  if (Value(x, y) != 1) {
    if (found != _cubes.end()) {
      if (engine::SceneObject* cube = found->second.get()) engine::SceneObject::Destroy(cube);
      _cubes.erase(found);
    }
    return;
  }
  if (found != _cubes.end() && found->second) return;
  // The cell's centre: x = 2 gives 0.64 + 0.16 = 0.8.
  const float cx = x * 0.32f + 0.16f, cy = y * 0.32f + 0.16f;
  auto* cube = engine::SceneObject::Create("编辑点(" + std::to_string(x) + "," + std::to_string(y) + ")__实际点(" +
                                               Decimal(cx) + "," + Decimal(cy) + ")",
                                           _cubesRoot.get());
  cube->transform().set_position({cx, cy, 0});
  _cubes[key] = cube;
}

void GridMapAreaTool::ShowCube(bool show) {
  for (auto& [key, cube] : _cubes) {
    if (engine::SceneObject* c = cube.get()) c->SetActive(show);
  }
}

void GridMapAreaTool::SetValue(int x, int y, int value) {
  // Markers are not touched here; they follow at the next GetPixelColor or AddCube for the cell.
  if (InGrid(x, y) && !_lineData.empty()) _lineData[Index(x, y)] = std::clamp(value, 0, 5);
}

void GridMapAreaTool::SetRectValue(int x0, int y0, int x1, int y1, int value) {
  // The corners may come in either order and both are included: (3, 1) to (1, 1) sets three cells.
  for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) SetValue(x, y, value);
  }
}

}  // namespace tessera
