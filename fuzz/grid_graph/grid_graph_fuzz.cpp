// Feeds arbitrary bytes to the graph-file loader. Each input is tried as it
// is and with a correct checksum put over its last four bytes, so mutations
// reach past the checksum. Whatever loads must save back to the same bytes
// and survive a few queries and a search. The same bytes are read as the
// maps' other files too: the 2D map configuration, the 3D map configuration
// and the 3D height table, which must fail with a message or answer
// lookups.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include <libdeflate.h>

#include "pathfinding/astar_search.h"
#include "pathfinding/graph_serializer.h"
#include "world/grid_map_config.h"
#include "world/map3d_height_data.h"

namespace {

using namespace tessera::pathfinding;

void Exercise(const GraphSet& set) {
  for (const GridGraph& grid : set.grids) {
    if (grid.NodeCount() > 4096) continue;  // keep each input fast
    const Vec3 a = grid.CellCenter({0, 0});
    const Vec3 b = grid.CellCenter({grid.Width() - 1, grid.Depth() - 1});
    const auto start = grid.GetNearest(a, ALL_TAGS);
    const auto goal = grid.GetNearest(b, 1u);
    (void)grid.IsLineClear(a, b, ALL_TAGS);
    if (start && goal) {
      AStarSearch search;
      search.Begin(grid, *start, *goal, 1u, {Heuristic::Euclidean, 1.0f});
      if (search.Run() == AStarSearch::Status::Found) {
        std::vector<int> nodes;
        search.ExtractPath(nodes);
        if (nodes.empty() || nodes.front() != *start || nodes.back() != *goal) std::abort();
      }
    }
  }
}

void Try(std::span<const std::byte> bytes) {
  Result<GraphSet> loaded = GraphSerializer::Load(bytes);
  if (!loaded) {
    if (loaded.ErrorMessage().empty()) std::abort();
    return;
  }
  const std::vector<std::byte> saved = GraphSerializer::Save(loaded.Value());
  if (saved.size() != bytes.size() || !std::equal(saved.begin(), saved.end(), bytes.begin())) std::abort();
  Exercise(loaded.Value());
}

template <class Parsed>
void Check(const tessera::pathfinding::Result<Parsed>& parsed) {
  if (!parsed && parsed.ErrorMessage().empty()) std::abort();
}

void TryMapFiles(std::string_view text) {
  Check(tessera::GridMapConfig::Parse(text));
  Check(tessera::Map3DConfig::Parse(text));
  const auto heights = tessera::Map3DHeightData::Parse(text);
  Check(heights);
  if (!heights) return;
  const tessera::Map3DHeightData& h = heights.Value();
  for (const float t : {0.0f, 0.5f, 1.0f}) {
    (void)h.GetHeight(h.minPos.x + (h.maxPos.x - h.minPos.x) * t, h.minPos.z + (h.maxPos.z - h.minPos.z) * t);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = std::as_bytes(std::span(data, size));
  Try(bytes);
  TryMapFiles(std::string_view(reinterpret_cast<const char*>(data), size));
  if (size >= 4) {
    std::vector<std::byte> fixed(bytes.begin(), bytes.end());
    const std::uint32_t crc = libdeflate_crc32(0, fixed.data(), size - 4);
    for (int i = 0; i < 4; ++i) fixed[size - 4 + static_cast<std::size_t>(i)] = static_cast<std::byte>(crc >> (8 * i));
    Try(fixed);
  }
  return 0;
}
