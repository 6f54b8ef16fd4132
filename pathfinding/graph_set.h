#pragma once
// GraphSet: the graphs a path service searches, in file order. A map's
// navigation file holds one set whose first graph is its walkable grid.

#include <cstddef>
#include <vector>

#include "pathfinding/grid_graph.h"

namespace tessera::pathfinding {

struct GraphSet {
  /// At most 256 graphs, so a graph's position fits the flags' graph index.
  static constexpr std::size_t MAX_GRAPHS = 256;

  std::vector<GridGraph> grids;

  /// The first grid graph, or null for an empty set.
  const GridGraph* FirstGrid() const { return grids.empty() ? nullptr : &grids.front(); }
};

}  // namespace tessera::pathfinding
