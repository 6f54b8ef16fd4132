#pragma once
// JumpPointSearch: jump point search over a GridGraph with 8 neighbours and
// no corner cutting (a diagonal move needs both cells beside it open), the
// grids the maps' navigation files carry. It finds the same shortest path
// costs as A* with an exact heuristic, but expands only "jump points":
// straight runs through open space are scanned instead of queued, so open
// maps and rooms cost a small fraction of an A* search.
//
// Moves cost 1000 (orthogonal) and 1414 (diagonal) thousandths of a cell,
// as in AStarSearch; the search is guided by the octile distance, which is
// exact for these moves, so every path found is a shortest one.
//
// Like AStarSearch it runs in slices (Step) and keeps its buffers between
// searches. It also keeps the traversable cells of the last few
// (graph revision, tag mask) pairs, so repeated searches of one graph skip
// rebuilding them. One search at a time; the graph must stay alive and
// unchanged while a search on it runs. Not thread-safe.

#include <cstdint>
#include <vector>

#include "pathfinding/astar_search.h"
#include "pathfinding/grid_graph.h"
#include "pathfinding/open_list.h"

namespace tessera::pathfinding {

class JumpPointSearch {
 public:
  using Status = AStarSearch::Status;

  /// True for the grids this search handles (8 neighbours, no corner cutting).
  static bool Supports(const GridGraph& graph);

  /// Starts a search between two node indices (the graph must be supported).
  /// As with AStarSearch the start node need not be traversable itself.
  void Begin(const GridGraph& graph, int startNode, int goalNode, TagMask mask);
  /// Expands up to `maxExpansions` jump points; Running means not finished yet.
  Status Step(int maxExpansions);
  Status Run();

  Status CurrentStatus() const { return _status; }
  /// Jump points expanded by the current search so far.
  int Expanded() const { return _expanded; }
  /// Cost of the path found, in thousandths of a cell.
  std::uint64_t PathCost() const;
  /// Writes every node from start to goal (after Found), the cells between
  /// jump points included.
  void ExtractPath(std::vector<int>& nodes) const;

  /// Frees the cached traversable cells.
  void ClearCache() { _cache.clear(); }

 private:
  // Traversable cells of one (graph, mask) with a closed border of one cell,
  // so scans never test bounds. Cell (x, y) is at (x + 1) + (y + 1) * stride.
  struct OpenCells {
    std::uint64_t revision = 0;
    TagMask mask = 0;
    int width = 0;
    int depth = 0;
    std::uint64_t lastUse = 0;
    std::vector<std::uint8_t> open;
  };
  struct NodeState {
    std::uint64_t g = 0;
    std::int32_t parent = -1;  // padded index
    std::uint32_t generation = 0;
    bool closed = false;
  };

  const OpenCells& CellsFor(const GridGraph& graph, TagMask mask);
  void Expand(int node);
  void Relax(int from, int to);
  int JumpStraight(int from, int step, int side) const;
  int JumpDiagonal(int from, int dx, int dy) const;
  std::uint64_t Estimate(int node) const;
  int ToNode(int padded) const;

  const std::uint8_t* _open = nullptr;
  int _stride = 0;
  int _width = 0;
  int _goal = -1;   // padded
  int _start = -1;  // padded
  Status _status = Status::Idle;
  int _expanded = 0;
  std::uint32_t _generation = 0;
  std::uint64_t _useClock = 0;
  std::vector<OpenCells> _cache;
  std::vector<NodeState> _nodes;  // by padded index
  mutable std::vector<int> _jumpPoints;
  OpenList _openList;
};

}  // namespace tessera::pathfinding
