#include "pathfinding/jump_point_search.h"

#include <algorithm>
#include <bit>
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

// The first position after `from` on `line` that is closed, the goal
// (`goal`, or -1), or has a forced neighbour: an open cell on a side line
// whose cell one position back is closed, so the only shortest way there
// turns here. Returns that position when it is open, -1 when the run hits a
// closed cell first. 64 cells per step; the closed border ends every line.
int ScanForward(const std::uint64_t* line, const std::uint64_t* sideA, const std::uint64_t* sideB, int from,
                int goal) {
  int word = (from + 1) >> 6;
  std::uint64_t keep = ~std::uint64_t{0} << ((from + 1) & 63);
  for (;; ++word, keep = ~std::uint64_t{0}) {
    const std::uint64_t open = line[word];
    const std::uint64_t a = sideA[word], b = sideB[word];
    const std::uint64_t behindA = (a << 1) | (sideA[word - 1] >> 63);
    const std::uint64_t behindB = (b << 1) | (sideB[word - 1] >> 63);
    std::uint64_t stop = (~open | (a & ~behindA) | (b & ~behindB)) & keep;
    if ((goal >> 6) == word) stop |= (std::uint64_t{1} << (goal & 63)) & keep;
    if (stop != 0) {
      const int position = (word << 6) + std::countr_zero(stop);
      return ((open >> (position & 63)) & 1) != 0 ? position : -1;
    }
  }
}

}  // namespace

void JumpPointSearch::BitLines::Init(int lines, int length) {
  lineWords = (length + 63) / 64 + 2;
  bits.assign(static_cast<std::size_t>(lines) * static_cast<std::size_t>(lineWords), 0);
}

void JumpPointSearch::BitLines::Set(int line, int position) {
  bits[static_cast<std::size_t>(line) * static_cast<std::size_t>(lineWords) + 1 + static_cast<std::size_t>(position >> 6)] |=
      std::uint64_t{1} << (position & 63);
}

bool JumpPointSearch::Supports(const GridGraph& graph) {
  return graph.Settings().neighbours == Connectivity::Eight && !graph.Settings().cutCorners;
}

JumpPointSearch::OpenCells& JumpPointSearch::CellsFor(const GridGraph& graph, TagMask mask) {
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
  slot->searches = 0;
  slot->tables.reset();
  slot->blocks.reset();
  slot->open.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(depth + 2), 0);
  const int rows = depth + 2;
  slot->east.Init(rows, stride);
  slot->west.Init(rows, stride);
  slot->north.Init(stride, rows);
  slot->south.Init(stride, rows);
  const std::span<const std::uint32_t> flags = graph.AllFlags();
  for (int y = 0; y < depth; ++y) {
    const std::uint32_t* row = flags.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    std::uint8_t* out = slot->open.data() + static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(stride) + 1;
    for (int x = 0; x < width; ++x) {
      if (!NodeFlags::Traversable(row[x], mask)) continue;
      out[x] = 1;
      const int px = x + 1, py = y + 1;
      slot->east.Set(py, px);
      slot->west.Set(py, stride - 1 - px);
      slot->north.Set(px, py);
      slot->south.Set(px, rows - 1 - py);
    }
  }
  return *slot;
}

void JumpPointSearch::Begin(const GridGraph& graph, int startNode, int goalNode, TagMask mask) {
  OpenCells& cells = CellsFor(graph, mask);
  ++cells.searches;
  const int wanted = _precompute == Precompute::Always ? 1 : _precompute == Precompute::OnReuse ? 2 : 0;
  if (!cells.tables && wanted > 0 && cells.searches >= wanted && JumpTables::Fits(graph.Width() + 2, graph.Depth() + 2)) {
    cells.tables.emplace(cells.open.data(), graph.Width() + 2, graph.Depth() + 2);
    cells.blocks.emplace(cells.open.data(), graph.Width() + 2, graph.Depth() + 2);
  }
  _cells = &cells;
  _tables = _precompute != Precompute::Never && cells.tables ? &*cells.tables : nullptr;
  _open = cells.open.data();
  _width = graph.Width();
  _stride = _width + 2;
  _rows = graph.Depth() + 2;
  const auto pad = [this](int node) { return node % _width + 1 + (node / _width + 1) * _stride; };
  _start = pad(startNode);
  _goal = pad(goalNode);
  _goalX = _goal % _stride;
  _goalY = _goal / _stride;
  _way = _tables != nullptr && _pruneByBlocks && cells.blocks->MarkWay(_start, _goal) ? &*cells.blocks : nullptr;
  _expanded = 0;
  const std::size_t padded = cells.open.size();
  _openList.Reset(padded);
  if (_nodes.size() != padded) {
    _nodes.assign(padded, NodeState{});
    _generation = 0;
  }
  if (++_generation == (1u << 31)) {  // wrapped: old marks would look current
    std::fill(_nodes.begin(), _nodes.end(), NodeState{});
    _generation = 1;
  }
  _nodes[static_cast<std::size_t>(_start)] = {0, -1, 2 * _generation};
  _openList.Push(OpenList::Key(0, Estimate(_start % _stride, _start / _stride)), _start);
  _status = Status::Running;
}

JumpPointSearch::Status JumpPointSearch::Step(int maxExpansions) {
  if (_status != Status::Running) return _status;
  for (int budget = maxExpansions; budget > 0; --budget) {
    if (_openList.Empty()) return _status = Status::NoPath;
    const int node = _openList.Pop().node;
    _nodes[static_cast<std::size_t>(node)].mark |= 1;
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
  const int px = node % S, py = node / S;
  const int parent = _nodes[static_cast<std::size_t>(node)].parent;
  const auto straight = [&](Dir dir) {
    const int to = JumpStraight(px, py, dir);
    if (to < 0) return;
    const bool alongRow = dir == Dir::East || dir == Dir::West;
    const int distance = std::abs(to - (alongRow ? px : py));
    Relax(node, alongRow ? to : px, alongRow ? py : to,
          std::uint64_t{AStarSearch::ORTHOGONAL_COST} * static_cast<std::uint64_t>(distance));
  };
  const auto diagonal = [&](int dx, int dy) {
    const int steps = JumpDiagonal(px, py, dx, dy);
    if (steps > 0) {
      Relax(node, px + steps * dx, py + steps * dy,
            std::uint64_t{AStarSearch::DIAGONAL_COST} * static_cast<std::uint64_t>(steps));
    }
  };
  const auto alongX = [](int dx) { return dx > 0 ? Dir::East : Dir::West; };
  const auto alongY = [](int dy) { return dy > 0 ? Dir::North : Dir::South; };
  if (parent < 0) {
    for (const Dir dir : {Dir::East, Dir::West, Dir::North, Dir::South}) straight(dir);
    diagonal(1, 1);
    diagonal(-1, 1);
    diagonal(-1, -1);
    diagonal(1, -1);
    return;
  }
  const int dx = Sign(px - parent % S);
  const int dy = Sign(py - parent / S);
  if (dx != 0 && dy != 0) {
    straight(alongX(dx));
    straight(alongY(dy));
    diagonal(dx, dy);
  } else if (dx != 0) {
    straight(alongX(dx));
    if (open[node + S] && !open[node - dx + S]) {
      straight(Dir::North);
      diagonal(dx, 1);
    }
    if (open[node - S] && !open[node - dx - S]) {
      straight(Dir::South);
      diagonal(dx, -1);
    }
  } else {
    const int back = -dy * S;
    straight(alongY(dy));
    if (open[node + 1] && !open[node + 1 + back]) {
      straight(Dir::East);
      diagonal(1, dy);
    }
    if (open[node - 1] && !open[node - 1 + back]) {
      straight(Dir::West);
      diagonal(-1, dy);
    }
  }
}

// Scans from padded cell (px, py) in `dir` to the next jump point (the goal
// or a cell with a forced neighbour) and returns its padded column (east,
// west) or row (north, south); -1 when a closed cell comes first.
int JumpPointSearch::JumpStraight(int px, int py, Dir dir) const {
  if (_tables != nullptr) return TableJumpStraight(px, py, dir);
  const OpenCells& c = *_cells;
  const int S = _stride, R = _rows;
  switch (dir) {
    case Dir::East: {
      const int p = ScanForward(c.east.Line(py), c.east.Line(py + 1), c.east.Line(py - 1), px,
                                py == _goalY ? _goalX : -1);
      return p;
    }
    case Dir::West: {
      const int p = ScanForward(c.west.Line(py), c.west.Line(py + 1), c.west.Line(py - 1), S - 1 - px,
                                py == _goalY ? S - 1 - _goalX : -1);
      return p < 0 ? -1 : S - 1 - p;
    }
    case Dir::North: {
      const int p = ScanForward(c.north.Line(px), c.north.Line(px + 1), c.north.Line(px - 1), py,
                                px == _goalX ? _goalY : -1);
      return p;
    }
    case Dir::South: {
      const int p = ScanForward(c.south.Line(px), c.south.Line(px + 1), c.south.Line(px - 1), R - 1 - py,
                                px == _goalX ? R - 1 - _goalY : -1);
      return p < 0 ? -1 : R - 1 - p;
    }
  }
  return -1;
}

// Moves diagonally while the move is legal (both side cells open); a cell
// is a jump point when it is the goal or a straight scan along either of the
// move's axes finds one. Returns the number of diagonal steps to it, or -1.
// Diagonal moves have no forced neighbours when corners may not be cut.
int JumpPointSearch::JumpDiagonal(int px, int py, int dx, int dy) const {
  if (_tables != nullptr) return TableJumpDiagonal(px, py, dx, dy);
  const std::uint8_t* open = _open;
  const int sy = dy * _stride;
  const Dir alongX = dx > 0 ? Dir::East : Dir::West;
  const Dir alongY = dy > 0 ? Dir::North : Dir::South;
  int n = px + py * _stride;
  for (int steps = 1;; ++steps) {
    if (!open[n + dx] || !open[n + sy] || !open[n + dx + sy]) return -1;
    n += dx + sy;
    px += dx;
    py += dy;
    if (n == _goal) return steps;
    if (JumpStraight(px, py, alongX) >= 0 || JumpStraight(px, py, alongY) >= 0) return steps;
  }
}

// JumpStraight by the tables: the precomputed stop, unless the goal lies
// on the line before it.
int JumpPointSearch::TableJumpStraight(int px, int py, Dir dir) const {
  const bool alongRow = dir == Dir::East || dir == Dir::West;
  const int sign = dir == Dir::East || dir == Dir::North ? 1 : -1;
  const int position = alongRow ? px : py;
  const bool goalOnLine = alongRow ? py == _goalY : px == _goalX;
  const int goalAhead = goalOnLine ? ((alongRow ? _goalX : _goalY) - position) * sign : 0;
  static constexpr JumpTables::Move MOVES[] = {JumpTables::East, JumpTables::West, JumpTables::North,
                                               JumpTables::South};
  const int reach = _tables->Distance(MOVES[static_cast<int>(dir)], px + py * _stride);
  if (goalAhead > 0 && goalAhead <= std::abs(reach)) return position + sign * goalAhead;
  return reach > 0 ? position + sign * reach : -1;
}

// JumpDiagonal by the tables: the precomputed stop, unless the goal, or the
// row or column from which a straight jump reaches the goal, comes first.
int JumpPointSearch::TableJumpDiagonal(int px, int py, int dx, int dy) const {
  const int cell = px + py * _stride;
  const int reach = _tables->Distance(JumpTables::Diagonal(dx, dy), cell);
  const int limit = std::abs(reach);
  const int ax = (_goalX - px) * dx, ay = (_goalY - py) * dy;
  if (ax > 0 && ay > 0) {
    const int k = std::min(ax, ay);
    if (k <= limit && (reach <= 0 || k < reach)) {
      const int m = cell + k * (dx + dy * _stride);
      if (ax == ay) return k;
      const int rest = ax > ay ? ax - k : ay - k;
      const int along = ax > ay ? _tables->Distance(dx > 0 ? JumpTables::East : JumpTables::West, m)
                                : _tables->Distance(dy > 0 ? JumpTables::North : JumpTables::South, m);
      if (rest <= std::abs(along)) return k;
    }
  }
  return reach > 0 ? reach : -1;
}

void JumpPointSearch::Relax(int from, int toX, int toY, std::uint64_t cost) {
  const int to = toX + toY * _stride;
  if (_way != nullptr && !_way->OnWay(to)) return;
  const std::uint64_t g = _nodes[static_cast<std::size_t>(from)].g + cost;
  NodeState& state = _nodes[static_cast<std::size_t>(to)];
  if ((state.mark >> 1) != _generation) {
    state = {g, from, 2 * _generation};
    _openList.Push(OpenList::Key(g, Estimate(toX, toY)), to);
  } else if ((state.mark & 1) == 0 && g < state.g) {
    state.g = g;
    state.parent = from;
    _openList.DecreaseKey(to, OpenList::Key(g, Estimate(toX, toY)));
  }
}

std::uint64_t JumpPointSearch::Estimate(int px, int py) const { return Octile(px - _goalX, py - _goalY); }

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
    const int dx = b % S - a % S, dy = b / S - a / S;
    const int step = Sign(dx) + Sign(dy) * _width;  // in node indices, so no division per cell
    int node = nodes.back();
    for (int k = std::max(std::abs(dx), std::abs(dy)); k > 0; --k) nodes.push_back(node += step);
  }
}

}  // namespace tessera::pathfinding
