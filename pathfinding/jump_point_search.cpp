#include "pathfinding/jump_point_search.h"

#include <algorithm>
#include <cstdlib>

namespace tessera::pathfinding {
namespace {

constexpr std::size_t CACHE_SIZE = 4;

constexpr int Sign(int v) { return (v > 0) - (v < 0); }

// Exact cost of a straight or diagonal run, or the octile estimate of any offset.
constexpr std::uint64_t Octile(int dx, int dy) {
  const auto ax = static_cast<std::uint64_t>(dx < 0 ? -dx : dx);
  const auto ay = static_cast<std::uint64_t>(dy < 0 ? -dy : dy);
  const std::uint64_t lo = std::min(ax, ay), hi = std::max(ax, ay);
  return AStarSearch::ORTHOGONAL_COST * hi + (AStarSearch::DIAGONAL_COST - AStarSearch::ORTHOGONAL_COST) * lo;
}

}  // namespace

bool JumpPointSearch::Supports(const GridGraph& graph) {
  return graph.Settings().neighbours == Connectivity::Eight && !graph.Settings().cutCorners;
}

const JumpPointSearch::OpenCells& JumpPointSearch::CellsFor(const GridGraph& graph, TagMask mask) {
  ++_useClock;
  const std::uint64_t revision = graph.Revision();
  for (OpenCells& cells : _cache) {
    if (cells.revision == revision && cells.mask == mask && cells.width == graph.Width() &&
        cells.depth == graph.Depth()) {
      cells.lastUse = _useClock;
      return cells;
    }
  }
  OpenCells* slot = nullptr;
  if (_cache.size() < CACHE_SIZE) {
    slot = &_cache.emplace_back();
  } else {
    slot = &*std::min_element(_cache.begin(), _cache.end(),
                              [](const OpenCells& a, const OpenCells& b) { return a.lastUse < b.lastUse; });
  }
  const int width = graph.Width(), depth = graph.Depth(), stride = width + 2;
  slot->revision = revision;
  slot->mask = mask;
  slot->width = width;
  slot->depth = depth;
  slot->lastUse = _useClock;
  slot->open.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(depth + 2), 0);
  const std::span<const std::uint32_t> flags = graph.AllFlags();
  for (int y = 0; y < depth; ++y) {
    const std::uint32_t* row = flags.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    std::uint8_t* out = slot->open.data() + static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(stride) + 1;
    for (int x = 0; x < width; ++x) out[x] = NodeFlags::Traversable(row[x], mask) ? 1 : 0;
  }
  return *slot;
}

void JumpPointSearch::Begin(const GridGraph& graph, int startNode, int goalNode, TagMask mask) {
  const OpenCells& cells = CellsFor(graph, mask);
  _open = cells.open.data();
  _width = graph.Width();
  _stride = _width + 2;
  const auto pad = [this](int node) { return node % _width + 1 + (node / _width + 1) * _stride; };
  _start = pad(startNode);
  _goal = pad(goalNode);
  _expanded = 0;
  const std::size_t padded = cells.open.size();
  _openList.Reset(padded);
  if (_nodes.size() != padded) {
    _nodes.assign(padded, NodeState{});
    _generation = 0;
  }
  if (++_generation == 0) {  // wrapped: old marks would look current
    std::fill(_nodes.begin(), _nodes.end(), NodeState{});
    _generation = 1;
  }
  NodeState& start = _nodes[static_cast<std::size_t>(_start)];
  start = {0, -1, _generation, false};
  _openList.Push(OpenList::Key(0, Estimate(_start)), _start);
  _status = Status::Running;
}

JumpPointSearch::Status JumpPointSearch::Step(int maxExpansions) {
  if (_status != Status::Running) return _status;
  for (int budget = maxExpansions; budget > 0; --budget) {
    if (_openList.Empty()) return _status = Status::NoPath;
    const int node = _openList.Pop().node;
    _nodes[static_cast<std::size_t>(node)].closed = true;
    ++_expanded;
    if (node == _goal) return _status = Status::Found;
    Expand(node);
  }
  return _status;
}

JumpPointSearch::Status JumpPointSearch::Run() {
  while (Step(4096) == Status::Running) {
  }
  return _status;
}

// Successors of a jump point: the natural and forced neighbours for the
// direction it was entered from (all directions at the start), each followed
// to the next jump point.
void JumpPointSearch::Expand(int node) {
  const std::uint8_t* open = _open;
  const int S = _stride;
  const int parent = _nodes[static_cast<std::size_t>(node)].parent;
  const auto straight = [&](int step, int side) {
    const int j = JumpStraight(node, step, side);
    if (j >= 0) Relax(node, j);
  };
  const auto diagonal = [&](int dx, int dy) {
    const int j = JumpDiagonal(node, dx, dy);
    if (j >= 0) Relax(node, j);
  };
  if (parent < 0) {
    straight(1, S);
    straight(-1, S);
    straight(S, 1);
    straight(-S, 1);
    diagonal(1, 1);
    diagonal(-1, 1);
    diagonal(-1, -1);
    diagonal(1, -1);
    return;
  }
  const int dx = Sign(node % S - parent % S);
  const int dy = Sign(node / S - parent / S);
  if (dx != 0 && dy != 0) {
    straight(dx, S);
    straight(dy * S, 1);
    diagonal(dx, dy);
  } else if (dx != 0) {
    straight(dx, S);
    if (open[node + S] && !open[node - dx + S]) {
      straight(S, 1);
      diagonal(dx, 1);
    }
    if (open[node - S] && !open[node - dx - S]) {
      straight(-S, 1);
      diagonal(dx, -1);
    }
  } else {
    const int back = -dy * S;
    straight(dy * S, 1);
    if (open[node + 1] && !open[node + 1 + back]) {
      straight(1, S);
      diagonal(1, dy);
    }
    if (open[node - 1] && !open[node - 1 + back]) {
      straight(-1, S);
      diagonal(-1, dy);
    }
  }
}

// Scans from `from` along `step` (±1 or ±stride; `side` is the other axis'
// unit) to the first cell that is the goal or has a forced neighbour: an
// open cell beside it whose cell behind is closed, so the only shortest way
// there turns at this cell. -1 when the run hits a closed cell first.
int JumpPointSearch::JumpStraight(int from, int step, int side) const {
  const std::uint8_t* open = _open;
  const int goal = _goal;
  int n = from;
  while (true) {
    n += step;
    if (!open[n]) return -1;
    if (n == goal) return n;
    if ((open[n + side] && !open[n - step + side]) || (open[n - side] && !open[n - step - side])) return n;
  }
}

// Moves diagonally while the move is legal (both side cells open); a cell
// is a jump point when it is the goal or a straight scan along either of the
// move's axes finds one. Diagonal moves have no forced neighbours when
// corners may not be cut.
int JumpPointSearch::JumpDiagonal(int from, int dx, int dy) const {
  const std::uint8_t* open = _open;
  const int sy = dy * _stride;
  int n = from;
  while (true) {
    if (!open[n + dx] || !open[n + sy] || !open[n + dx + sy]) return -1;
    n += dx + sy;
    if (n == _goal) return n;
    if (JumpStraight(n, dx, _stride) >= 0 || JumpStraight(n, sy, 1) >= 0) return n;
  }
}

void JumpPointSearch::Relax(int from, int to) {
  const int S = _stride;
  const std::uint64_t g =
      _nodes[static_cast<std::size_t>(from)].g + Octile(to % S - from % S, to / S - from / S);
  NodeState& state = _nodes[static_cast<std::size_t>(to)];
  if (state.generation != _generation) {
    state = {g, from, _generation, false};
    _openList.Push(OpenList::Key(g, Estimate(to)), to);
  } else if (!state.closed && g < state.g) {
    state.g = g;
    state.parent = from;
    _openList.DecreaseKey(to, OpenList::Key(g, Estimate(to)));
  }
}

std::uint64_t JumpPointSearch::Estimate(int node) const {
  return Octile(node % _stride - _goal % _stride, node / _stride - _goal / _stride);
}

int JumpPointSearch::ToNode(int padded) const { return (padded % _stride - 1) + (padded / _stride - 1) * _width; }

std::uint64_t JumpPointSearch::PathCost() const {
  return _status == Status::Found ? _nodes[static_cast<std::size_t>(_goal)].g : 0;
}

void JumpPointSearch::ExtractPath(std::vector<int>& nodes) const {
  nodes.clear();
  if (_status != Status::Found) return;
  // Jump points goal to start, then every cell between them (each run is
  // straight or diagonal), start first.
  for (int n = _goal; n != -1; n = _nodes[static_cast<std::size_t>(n)].parent) nodes.push_back(n);
  std::reverse(nodes.begin(), nodes.end());
  const std::size_t points = nodes.size();
  std::vector<int>& jumpPoints = _jumpPoints;
  jumpPoints.swap(nodes);
  nodes.clear();
  const int S = _stride;
  nodes.push_back(ToNode(jumpPoints.front()));
  for (std::size_t i = 1; i < points; ++i) {
    const int a = jumpPoints[i - 1], b = jumpPoints[i];
    const int step = Sign(b % S - a % S) + Sign(b / S - a / S) * S;
    for (int n = a + step; n != b; n += step) nodes.push_back(ToNode(n));
    nodes.push_back(ToNode(b));
  }
}

}  // namespace tessera::pathfinding
