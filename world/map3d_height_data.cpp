/*
 * Parses the 3D map's configuration and height table, and looks heights up by sample. Parse turns
 * the stored decimal texts into floats, keeping their coordinate keys as text. GetHeight snaps a
 * point to the lattice and rebuilds those keys with SampleKey, so its two-decimal format must
 * match the stored keys exactly.
 */
#include "world/map3d_height_data.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tessera {
namespace {

// The lattice index nearest to an offset; the division stays in single
// precision so that halves land where the table's writer put them.
long SampleIndex(float offset, float step) { return std::lround(std::nearbyint(offset / step)); }

bool ParseHeight(const std::string& text, float& out) {
  // Needed because strtof on an empty text stops at its end, which the test below would accept as
  // 0.
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtof(text.c_str(), &end);
  // The whole text must be consumed, so "12.5m" fails, and "1e40" fails because it overflows to
  // infinity.
  return end == text.c_str() + text.size() && std::isfinite(out);
}

}  // namespace

pathfinding::Result<Map3DConfig> Map3DConfig::Parse(std::string_view json) {
  try {
    return JsonHelper::Parse<Map3DConfig>(json);
  } catch (const std::exception& e) {
    return pathfinding::Error{e.what()};
  }
}

pathfinding::Result<Map3DHeightData> Map3DHeightData::Parse(std::string_view json) {
  Record record;
  try {
    record = JsonHelper::Parse<Record>(json);
  } catch (const std::exception& e) {
    return pathfinding::Error{e.what()};
  }
  // The negated comparison catches NaN as well; GetHeight later divides by this step.
  if (!(record.step > 0.0f) || !std::isfinite(record.step)) {
    return pathfinding::Error{"height table step must be a positive number"};
  }
  Map3DHeightData table;
  table.minPos = record.minPos;
  table.maxPos = record.maxPos;
  table.step = record.step;
  for (const auto& [xKey, column] : record.data) {
    auto& heights = table.data[xKey];
    for (const auto& [zKey, text] : column) {
      float height = 0;
      if (!ParseHeight(text, height)) {
        // One bad height rejects the whole table, and the message names its x and z keys.
        return pathfinding::Error{"height at data." + xKey + "." + zKey + " is not a number: " + text};
      }
      heights.emplace(zKey, height);
    }
  }
  return table;
}

std::string Map3DHeightData::SampleKey(float coordinate) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(coordinate));
  std::string key = text;
  // Small negative values such as -0.001 print as "-0.00", which would miss the key "0.00".
  if (key == "-0.00") key = "0.00";
  return key;
}

float Map3DHeightData::GetHeight(float x, float z) const {
  // NaN would slip through the range test below, since its comparisons are all false.
  if (!std::isfinite(x) || !std::isfinite(z)) return 0.0f;
  if (x < minPos.x || x > maxPos.x || z < minPos.z || z > maxPos.z) return 0.0f;
  const long i = SampleIndex(x - minPos.x, step);
  // With minPos.x = -3.15 and step 0.35, x = -2.0 gives 1.15 / 0.35 = 3.29, index 3, and the key
  // "-2.10".
  const auto column = data.find(SampleKey(minPos.x + static_cast<float>(i) * step));
  if (column == data.end()) return 0.0f;
  const long j = SampleIndex(z - minPos.z, step);
  const auto height = column->second.find(SampleKey(minPos.z + static_cast<float>(j) * step));
  return height == column->second.end() ? 0.0f : height->second;
}

}  // namespace tessera
