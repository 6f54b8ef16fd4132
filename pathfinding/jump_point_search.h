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
// rebuilding them. A pair searched again (a graph that stays as it is) also
// gets its jump distances precomputed (JumpTables), so later jumps are
// lookups, and its blocks (BlockTree), so searches skip the pieces that
// hang off the way between start and goal; a graph that changes between
// searches keeps scanning everything. All of them find shortest paths. One search at a time; the graph must stay alive and
// unchanged while a search on it runs. Not thread-safe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pathfinding/astar_search.h"
#include "pathfinding/block_tree.h"
#include "pathfinding/grid_graph.h"
#include "pathfinding/jump_tables.h"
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

  /// When a (graph revision, tag mask) pair gets its jump tables.
  enum class Precompute {
    Never,    // always scan
    OnReuse,  // from its second search on (the default)
    Always,   // from its first search on
  };
  void SetPrecompute(Precompute precompute) { _precompute = precompute; }
  /// Whether the current search jumps by its tables.
  bool UsesJumpTables() const { return _tables != nullptr; }
  /// With tables, whether searches skip the pieces off the way (on by default).
  void SetBlockPruning(bool prune) { _pruneByBlocks = prune; }
  bool UsesBlockPruning() const { return _way != nullptr; }

 private:
  // Lines of bits, one bit per cell, with a zero word before and after
  // each line so scans may look one word back and never run off.
  struct BitLines {
    int lineWords = 0;
    std::vector<std::uint64_t> bits;
    void Init(int lines, int length);
    void Set(int line, int position);
    const std::uint64_t* Line(int line) const {
      return bits.data() + static_cast<std::size_t>(line) * static_cast<std::size_t>(lineWords) + 1;
    }
  };
  // Traversable cells of one (graph, mask) with a closed border of one cell,
  // so scans never test bounds. Padded cell (px, py) = (x + 1, y + 1) is byte
  // px + py * stride of `open`, and a bit in each of the four scan
  // directions' lines: rows (east), mirrored rows (west), columns (north)
  // and mirrored columns (south), so every scan runs toward higher bits.
  struct OpenCells {
    std::uint64_t revision = 0;
    TagMask mask = 0;
    int width = 0;
    int depth = 0;
    std::uint64_t lastUse = 0;
    int searches = 0;
    std::vector<std::uint8_t> open;
    std::optional<JumpTables> tables;
    std::optional<BlockTree> blocks;
    BitLines east, west, north, south;
  };
  struct NodeState {
    std::uint64_t g = 0;
    std::int32_t parent = -1;  // padded index
    std::uint32_t mark = 0;    // 2 * generation of the search that reached it, + 1 once closed
  };
  enum class Dir { East, West, North, South };

  OpenCells& CellsFor(const GridGraph& graph, TagMask mask);
  void Expand(int node);
  void Relax(int from, int toX, int toY, std::uint64_t cost);
  int JumpStraight(int px, int py, Dir dir) const;
  int JumpDiagonal(int px, int py, int dx, int dy) const;
  int TableJumpStraight(int px, int py, Dir dir) const;
  int TableJumpDiagonal(int px, int py, int dx, int dy) const;
  std::uint64_t Estimate(int px, int py) const;
  int ToNode(int padded) const;

  const OpenCells* _cells = nullptr;
  const JumpTables* _tables = nullptr;
  BlockTree* _way = nullptr;  // marks the current search's way
  bool _pruneByBlocks = true;
  Precompute _precompute = Precompute::OnReuse;
  const std::uint8_t* _open = nullptr;
  int _stride = 0;  // width + 2
  int _rows = 0;    // depth + 2
  int _width = 0;
  int _goal = -1;   // padded
  int _goalX = -1;  // padded column and row of the goal
  int _goalY = -1;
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
