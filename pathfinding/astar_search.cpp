/*
 * Finds paths between grid nodes with A*, in slices that the caller can spread out. Begin resets
 * the heap and opens the start node; Step then pops nodes, closes them and opens or improves their
 * neighbours until the goal is popped or the heap runs dry. PathCost and ExtractPath read the node
 * records left behind, so they give a result only between a Found status and the next Begin.
 * Records belong to the current search when their generation matches, which saves clearing them
 * each time.
 */
#include "pathfinding/astar_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tessera::pathfinding {
namespace {

struct Move {
  int dx;
  int dy;
};
// Orthogonal moves first, so 4-neighbour grids use the first four.
constexpr Move MOVES[8] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
// The two orthogonal moves beside each diagonal move, as bits of MOVES.
constexpr unsigned SIDES[4] = {0b0011, 0b0110, 0b1100, 0b1001};

}  // namespace

std::uint64_t AStarSearch::Estimate(Int2 from, Int2 to, const SearchSettings& settings) {
  return EstimateCells(std::abs(from.x - to.x), std::abs(from.y - to.y), settings);
}

// Expects absolute distances, as negative ones would break the unsigned casts. For dx 3 and dy 1,
// Manhattan gives 4000, Diagonal 3000 + 414 = 3414 and Euclidean 3162, rounded down.
std::uint64_t AStarSearch::EstimateCells(int dx, int dy, const SearchSettings& settings) {
  std::uint64_t cost = 0;
  switch (settings.heuristic) {
    case Heuristic::None:
      return 0;
    case Heuristic::Manhattan:
      cost = std::uint64_t{ORTHOGONAL_COST} * static_cast<std::uint64_t>(dx + dy);
      break;
    case Heuristic::Diagonal:
      cost = std::uint64_t{ORTHOGONAL_COST} * static_cast<std::uint64_t>(std::max(dx, dy)) +
             std::uint64_t{DIAGONAL_COST - ORTHOGONAL_COST} * static_cast<std::uint64_t>(std::min(dx, dy));
      break;
    case Heuristic::Euclidean:
      cost = static_cast<std::uint64_t>(ORTHOGONAL_COST * std::sqrt(double(dx) * dx + double(dy) * dy));
      break;
  }
  const float scale = settings.heuristicScale;
  if (scale == 1.0f) return cost;
  // The negated comparison also catches NaN. A zero estimate turns the search into plain Dijkstra.
  if (!(scale > 0.0f) || !std::isfinite(scale)) return 0;
  return static_cast<std::uint64_t>(static_cast<double>(cost) * scale);
}

void AStarSearch::Begin(const GridGraph& graph, int startNode, int goalNode, TagMask mask,
                        const SearchSettings& settings) {
  _graph = &graph;
  _start = startNode;
  _goal = goalNode;
  _goalCell = graph.Cell(goalNode);
  _mask = mask;
  _settings = settings;
  _expanded = 0;
  _open.Reset(static_cast<std::size_t>(graph.NodeCount()));
  // Fresh records carry generation 0, which no search uses, so they read as untouched.
  if (_nodes.size() != static_cast<std::size_t>(graph.NodeCount())) {
    _nodes.assign(static_cast<std::size_t>(graph.NodeCount()), NodeState{});
    _generation = 0;
  }
  if (++_generation == 0) {  // wrapped: old marks would look current
    std::fill(_nodes.begin(), _nodes.end(), NodeState{});
    _generation = 1;
  }
  const Int2 start = graph.Cell(startNode);
  // Parent -1 marks the start and ends the walk in ExtractPath.
  Open(startNode, start.x, start.y, 0, -1);
  _status = Status::Running;
}

// Handles the first touch of a node in this search: it overwrites what an older search left in the
// record. A node is therefore pushed once per search.
void AStarSearch::Open(int node, int x, int y, std::uint64_t g, int parent) {
  NodeState& state = _nodes[static_cast<std::size_t>(node)];
  state.generation = _generation;
  state.g = g;
  state.parent = parent;
  state.closed = false;
  const std::uint64_t h = EstimateCells(std::abs(x - _goalCell.x), std::abs(y - _goalCell.y), _settings);
  _open.Push(OpenList::Key(g, h), node);
}

// On a running search, a budget of zero or less changes nothing. If the budget ends with the last
// open node, the next call notices the empty heap.
AStarSearch::Status AStarSearch::Step(int maxExpansions) {
  if (_status != Status::Running) return _status;
  const GridGraph& graph = *_graph;
  const int width = graph.Width();
  const int depth = graph.Depth();
  const int moveCount = graph.Settings().neighbours == Connectivity::Eight ? 8 : 4;
  const bool cutCorners = graph.Settings().cutCorners;
  const std::span<const std::uint32_t> flags = graph.AllFlags();
  const TagMask mask = _mask;

  for (int budget = maxExpansions; budget > 0; --budget) {
    if (_open.Empty()) return _status = Status::NoPath;
    const OpenList::Entry current = _open.Pop();
    NodeState& currentState = _nodes[static_cast<std::size_t>(current.node)];
    currentState.closed = true;
    ++_expanded;
    // Tested when the goal is popped, not when it is opened: a cheaper way to it may still turn up
    // while it waits in the heap.
    if (current.node == _goal) return _status = Status::Found;

    const int cx = current.node % width;
    const int cy = current.node / width;
    // Bit m: the cell one move m away is on the grid and traversable.
    unsigned openMoves = 0;
    // Tested for all neighbours before any is opened, because a diagonal move depends on the
    // orthogonal cells beside it.
    for (int m = 0; m < moveCount; ++m) {
      const int nx = cx + MOVES[m].dx;
      const int ny = cy + MOVES[m].dy;
      if (nx >= 0 && ny >= 0 && nx < width && ny < depth &&
          NodeFlags::Traversable(flags[static_cast<std::size_t>(nx + ny * width)], mask)) {
        openMoves |= 1u << m;
      }
    }
    for (int m = 0; m < moveCount; ++m) {
      if ((openMoves & (1u << m)) == 0) continue;
      const bool diagonal = m >= 4;
      if (diagonal) {
        const unsigned sides = openMoves & SIDES[m - 4];
        // With cutCorners one open side is enough, otherwise both are needed. Move 4, (1, 1),
        // looks at bits 0 and 1: the cells at (1, 0) and (0, 1).
        if (cutCorners ? sides == 0 : sides != SIDES[m - 4]) continue;
      }
      const int nx = cx + MOVES[m].dx;
      const int ny = cy + MOVES[m].dy;
      const int next = nx + ny * width;
      const std::uint64_t g = currentState.g + (diagonal ? DIAGONAL_COST : ORTHOGONAL_COST);
      NodeState& state = _nodes[static_cast<std::size_t>(next)];
      if (state.generation != _generation) {
        Open(next, nx, ny, g, current.node);
      } else if (!state.closed && g < state.g) {
        state.g = g;
        state.parent = current.node;
        const std::uint64_t h = EstimateCells(std::abs(nx - _goalCell.x), std::abs(ny - _goalCell.y), _settings);
        // A node that is touched but not closed is still in the heap, so its key has to follow the
        // lower g.
        _open.DecreaseKey(next, OpenList::Key(g, h));
      }
      // A closed node is not reopened: with a consistent heuristic it already
      // has its best cost, with an overestimating one the path stays valid.
    }
  }
  return _status;
}

AStarSearch::Status AStarSearch::Run() {
  // Without a Begin the status is Idle and the loop ends at once.
  while (Step(4096) == Status::Running) {
  }
  return _status;
}

std::uint64_t AStarSearch::PathCost() const {
  // Zero is also the real cost when start and goal are the same node; the status tells the cases
  // apart.
  return _status == Status::Found ? _nodes[static_cast<std::size_t>(_goal)].g : 0;
}

void AStarSearch::ExtractPath(std::vector<int>& nodes) const {
  nodes.clear();
  if (_status != Status::Found) return;
  for (int n = _goal; n != -1; n = _nodes[static_cast<std::size_t>(n)].parent) nodes.push_back(n);
  std::reverse(nodes.begin(), nodes.end());
}

}  // namespace tessera::pathfinding
