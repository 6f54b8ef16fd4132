#pragma once
// A textbook Dijkstra with std::priority_queue and fresh buffers per call:
// the tests' reference for shortest costs and the benchmark's baseline. Its
// move rules are written out on their own, apart from AStarSearch.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <queue>
#include <vector>

#include "pathfinding/grid_graph.h"

namespace tessera::pathfinding::testing {

inline bool MoveAllowed(const GridGraph& g, Int2 a, Int2 b, TagMask mask) {
  const int dx = b.x - a.x, dy = b.y - a.y;
  if (std::abs(dx) > 1 || std::abs(dy) > 1 || (dx == 0 && dy == 0)) return false;
  if (!g.IsTraversable(b, mask)) return false;
  if (dx == 0 || dy == 0) return true;
  if (g.Settings().neighbours == Connectivity::Four) return false;
  const bool sideA = g.IsTraversable({b.x, a.y}, mask);
  const bool sideB = g.IsTraversable({a.x, b.y}, mask);
  return g.Settings().cutCorners ? (sideA || sideB) : (sideA && sideB);
}

// Cost of a walk through `nodes`, or nullopt when a step is not a legal move.
inline std::optional<std::uint64_t> WalkCost(const GridGraph& g, const std::vector<int>& nodes, TagMask mask) {
  std::uint64_t cost = 0;
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const Int2 a = g.Cell(nodes[i - 1]), b = g.Cell(nodes[i]);
    if (!MoveAllowed(g, a, b, mask)) return std::nullopt;
    cost += (a.x != b.x && a.y != b.y) ? 1414 : 1000;
  }
  return cost;
}

struct ReferencePath {
  std::uint64_t cost = 0;
  std::vector<int> nodes;  // goal first
};

inline std::optional<ReferencePath> ReferenceDijkstra(const GridGraph& g, int start, int goal, TagMask mask) {
  std::vector<std::uint64_t> best(static_cast<std::size_t>(g.NodeCount()), UINT64_MAX);
  std::vector<int> parent(static_cast<std::size_t>(g.NodeCount()), -1);
  using Item = std::pair<std::uint64_t, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  best[static_cast<std::size_t>(start)] = 0;
  open.push({0, start});
  while (!open.empty()) {
    const auto [cost, node] = open.top();
    open.pop();
    if (cost != best[static_cast<std::size_t>(node)]) continue;
    if (node == goal) {
      ReferencePath path{cost, {}};
      for (int n = goal; n != -1; n = parent[static_cast<std::size_t>(n)]) path.nodes.push_back(n);
      return path;
    }
    const Int2 c = g.Cell(node);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const Int2 n{c.x + dx, c.y + dy};
        if (!MoveAllowed(g, c, n, mask)) continue;
        const std::uint64_t next = cost + (dx != 0 && dy != 0 ? 1414 : 1000);
        const auto index = static_cast<std::size_t>(g.Index(n));
        if (next < best[index]) {
          best[index] = next;
          parent[index] = node;
          open.push({next, g.Index(n)});
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace tessera::pathfinding::testing
