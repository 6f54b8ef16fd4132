#pragma once
// AStarSearch: A* over a GridGraph with a binary heap, run in slices so a
// caller can spread one search over several frames. The object keeps its
// buffers between searches: after the first search on a graph of a given
// size, further searches allocate nothing (except the returned node list
// growing past its previous length).
//
// Move costs are integers in thousandths of a cell: 1000 orthogonal, 1414
// diagonal. The heuristic estimates the remaining cost from cell distances,
// multiplied by a scale. Manhattan and a scale above 1 can overestimate on
// 8-neighbour grids: the search is then faster but a path may be a little
// longer than the shortest one. Octile (Diagonal) and Euclidean with scale
// <= 1 never overestimate, and the path found is a shortest one.
//
// One search at a time; the graph must stay alive and unchanged while a
// search on it runs. Not thread-safe.

#include <cstdint>
#include <span>
#include <vector>

#include "pathfinding/grid_graph.h"
#include "pathfinding/open_list.h"

namespace tessera::pathfinding {

enum class Heuristic : std::uint8_t {
  None,       // plain Dijkstra
  Manhattan,  // |dx| + |dy|
  Diagonal,   // octile: max + 0.414 * min
  Euclidean,  // sqrt(dx^2 + dy^2)
};

struct SearchSettings {
  Heuristic heuristic = Heuristic::Manhattan;
  float heuristicScale = 1.0f;  // negative or not finite counts as 0
};

class AStarSearch {
 public:
  static constexpr std::uint32_t ORTHOGONAL_COST = 1000;
  static constexpr std::uint32_t DIAGONAL_COST = 1414;

  enum class Status { Idle, Running, Found, NoPath };

  /// Starts a search between two node indices. The start node is searched
  /// from even when it is not traversable itself (a walker standing on it
  /// must be able to leave); every other node on the path is traversable.
  void Begin(const GridGraph& graph, int startNode, int goalNode, TagMask mask,
             const SearchSettings& settings);

  /// Expands up to `maxExpansions` nodes; Running means not finished yet.
  Status Step(int maxExpansions);
  /// Runs the search to its end.
  Status Run();

  Status CurrentStatus() const { return _status; }
  /// Nodes expanded by the current search so far.
  int Expanded() const { return _expanded; }
  /// Cost of the path found, in thousandths of a cell.
  std::uint64_t PathCost() const;
  /// Writes the nodes from start to goal (after Found).
  void ExtractPath(std::vector<int>& nodes) const;

  /// Estimated cost between two cells, for the given settings.
  static std::uint64_t Estimate(Int2 from, Int2 to, const SearchSettings& settings);

 private:
  struct NodeState {
    std::uint64_t g = 0;
    std::int32_t parent = -1;
    std::uint32_t generation = 0;  // the search that last touched it
    bool closed = false;
  };

  static std::uint64_t EstimateCells(int dx, int dy, const SearchSettings& settings);
  void Open(int node, int x, int y, std::uint64_t g, int parent);

  const GridGraph* _graph = nullptr;
  int _goal = -1;
  int _start = -1;
  Int2 _goalCell{};
  TagMask _mask = 0;
  SearchSettings _settings;
  Status _status = Status::Idle;
  int _expanded = 0;
  std::uint32_t _generation = 0;
  std::vector<NodeState> _nodes;
  OpenList _open;
};

}  // namespace tessera::pathfinding
