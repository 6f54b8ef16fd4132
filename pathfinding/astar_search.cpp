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

}  // namespace

std::uint64_t AStarSearch::Estimate(Int2 from, Int2 to, const SearchSettings& settings) {
  const double dx = std::abs(from.x - to.x);
  const double dy = std::abs(from.y - to.y);
  double cost = 0.0;
  switch (settings.heuristic) {
    case Heuristic::None:
      return 0;
    case Heuristic::Manhattan:
      cost = ORTHOGONAL_COST * (dx + dy);
      break;
    case Heuristic::Diagonal:
      cost = ORTHOGONAL_COST * std::max(dx, dy) + (DIAGONAL_COST - ORTHOGONAL_COST) * std::min(dx, dy);
      break;
    case Heuristic::Euclidean:
      cost = ORTHOGONAL_COST * std::sqrt(dx * dx + dy * dy);
      break;
  }
  const double scale = settings.heuristicScale;
  if (!(scale > 0.0) || !std::isfinite(scale)) return 0;
  return static_cast<std::uint64_t>(cost * scale);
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
  _heap.clear();
  if (_nodes.size() != static_cast<std::size_t>(graph.NodeCount())) {
    _nodes.assign(static_cast<std::size_t>(graph.NodeCount()), NodeState{});
    _generation = 0;
  }
  if (++_generation == 0) {  // wrapped: old marks would look current
    std::fill(_nodes.begin(), _nodes.end(), NodeState{});
    _generation = 1;
  }
  Open(startNode, 0, -1);
  _status = Status::Running;
}

void AStarSearch::Open(int node, std::uint64_t g, int parent) {
  NodeState& state = _nodes[static_cast<std::size_t>(node)];
  state.generation = _generation;
  state.g = g;
  state.parent = parent;
  const std::uint64_t h = Estimate(_graph->Cell(node), _goalCell, _settings);
  Push({g + h, h, node});
}

AStarSearch::Status AStarSearch::Step(int maxExpansions) {
  if (_status != Status::Running) return _status;
  const GridGraph& graph = *_graph;
  const int width = graph.Width();
  const int depth = graph.Depth();
  const int moveCount = graph.Settings().neighbours == Connectivity::Eight ? 8 : 4;
  const bool cutCorners = graph.Settings().cutCorners;
  const std::span<const std::uint32_t> flags = graph.AllFlags();
  const auto open = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width && y < depth &&
           NodeFlags::Traversable(flags[static_cast<std::size_t>(x + y * width)], _mask);
  };

  for (int budget = maxExpansions; budget > 0; --budget) {
    if (_heap.empty()) return _status = Status::NoPath;
    const HeapEntry current = Pop();
    NodeState& currentState = _nodes[static_cast<std::size_t>(current.node)];
    currentState.heapIndex = -1;
    ++_expanded;
    if (current.node == _goal) return _status = Status::Found;

    const int cx = current.node % width;
    const int cy = current.node / width;
    for (int m = 0; m < moveCount; ++m) {
      const int nx = cx + MOVES[m].dx;
      const int ny = cy + MOVES[m].dy;
      if (!open(nx, ny)) continue;
      const bool diagonal = m >= 4;
      if (diagonal) {
        const bool sideA = open(nx, cy);
        const bool sideB = open(cx, ny);
        if (cutCorners ? !(sideA || sideB) : !(sideA && sideB)) continue;
      }
      const int next = nx + ny * width;
      const std::uint64_t g = currentState.g + (diagonal ? DIAGONAL_COST : ORTHOGONAL_COST);
      NodeState& state = _nodes[static_cast<std::size_t>(next)];
      if (state.generation != _generation) {
        Open(next, g, current.node);
      } else if (state.heapIndex >= 0 && g < state.g) {
        HeapEntry& entry = _heap[static_cast<std::size_t>(state.heapIndex)];
        entry.f = g + entry.h;
        state.g = g;
        state.parent = current.node;
        SiftUp(static_cast<std::size_t>(state.heapIndex));
      }
      // A closed node is not reopened: with a consistent heuristic it already
      // has its best cost, with an overestimating one the path stays valid.
    }
  }
  return _status;
}

AStarSearch::Status AStarSearch::Run() {
  while (Step(4096) == Status::Running) {
  }
  return _status;
}

std::uint64_t AStarSearch::PathCost() const {
  return _status == Status::Found ? _nodes[static_cast<std::size_t>(_goal)].g : 0;
}

void AStarSearch::ExtractPath(std::vector<int>& nodes) const {
  nodes.clear();
  if (_status != Status::Found) return;
  for (int n = _goal; n != -1; n = _nodes[static_cast<std::size_t>(n)].parent) nodes.push_back(n);
  std::reverse(nodes.begin(), nodes.end());
}

void AStarSearch::Push(HeapEntry entry) {
  _heap.push_back(entry);
  SiftUp(_heap.size() - 1);
}

AStarSearch::HeapEntry AStarSearch::Pop() {
  const HeapEntry top = _heap.front();
  _heap.front() = _heap.back();
  _heap.pop_back();
  if (!_heap.empty()) SiftDown(0);
  return top;
}

void AStarSearch::SiftUp(std::size_t index) {
  const HeapEntry entry = _heap[index];
  while (index > 0) {
    const std::size_t parent = (index - 1) / 2;
    if (!Before(entry, _heap[parent])) break;
    _heap[index] = _heap[parent];
    _nodes[static_cast<std::size_t>(_heap[index].node)].heapIndex = static_cast<std::int32_t>(index);
    index = parent;
  }
  _heap[index] = entry;
  _nodes[static_cast<std::size_t>(entry.node)].heapIndex = static_cast<std::int32_t>(index);
}

void AStarSearch::SiftDown(std::size_t index) {
  const HeapEntry entry = _heap[index];
  const std::size_t size = _heap.size();
  while (true) {
    std::size_t child = 2 * index + 1;
    if (child >= size) break;
    if (child + 1 < size && Before(_heap[child + 1], _heap[child])) ++child;
    if (!Before(_heap[child], entry)) break;
    _heap[index] = _heap[child];
    _nodes[static_cast<std::size_t>(_heap[index].node)].heapIndex = static_cast<std::int32_t>(index);
    index = child;
  }
  _heap[index] = entry;
  _nodes[static_cast<std::size_t>(entry.node)].heapIndex = static_cast<std::int32_t>(index);
}

}  // namespace tessera::pathfinding
