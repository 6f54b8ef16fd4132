/*
 * Implements a regular grid's geometry and queries: conversion between cells and world points, a
 * nearest-node search and a line-of-sight test. The constructor rejects settings the other methods
 * could not work with, such as a node size of zero, by which they would divide. World points
 * become cells by way of the grid's origin, which is derived from the centre at each use. Flags
 * decide where one can walk; positions, when stored, say where nodes lie, and changing them leaves
 * the revision alone.
 */
#include "pathfinding/grid_graph.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace tessera::pathfinding {
namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

GridGraph::GridGraph(const GridGraphSettings& settings, std::uint32_t initialFlags)
    : _settings(settings) {
  // Multiplied in 64 bits because the product of two ints can overflow an int. The checks run
  // before anything is allocated.
  const std::int64_t count = std::int64_t{settings.width} * settings.depth;
  if (settings.width < 1 || settings.depth < 1 || count > MAX_NODES) {
    throw std::invalid_argument("grid graph size out of range");
  }
  if (!std::isfinite(settings.nodeSize) || settings.nodeSize <= 0.0f) {
    throw std::invalid_argument("grid graph node size must be finite and positive");
  }
  if (!Finite(settings.center)) {
    throw std::invalid_argument("grid graph centre must be finite");
  }
  if (settings.neighbours != Connectivity::Four && settings.neighbours != Connectivity::Eight) {
    throw std::invalid_argument("grid graph connectivity must be 4 or 8");
  }
  if (settings.plane != GridPlane::XY && settings.plane != GridPlane::XZ) {
    throw std::invalid_argument("grid graph plane must be XY or XZ");
  }
  _flags.assign(static_cast<std::size_t>(count), initialFlags);
}

std::uint64_t GridGraph::Revision() const {
  static std::atomic<std::uint64_t> next{1};
  // Zero means the flags may have changed, so a new number is drawn; the counter starts at 1 to
  // stay clear of that marker. Relaxed order is enough because only uniqueness matters.
  if (_revision == 0) _revision = next.fetch_add(1, std::memory_order_relaxed);
  return _revision;
}

Vec3 GridGraph::Position(int index) const {
  return HasPositions() ? _positions[static_cast<std::size_t>(index)] : CellCenter(Cell(index));
}

void GridGraph::SetPosition(int index, Vec3 position) {
  // The first call switches the whole grid to stored positions, so all nodes must be filled in.
  // The loop uses CellCenter because Position would already read the new vector.
  if (_positions.empty()) {
    _positions.resize(_flags.size());
    for (int i = 0; i < NodeCount(); ++i) _positions[static_cast<std::size_t>(i)] = CellCenter(Cell(i));
  }
  _positions[static_cast<std::size_t>(index)] = position;
}

// With width 4, node size 2 and centre x 4 the origin is at 0, so cell 1 has its centre at 1.5 * 2
// = 3.
Vec3 GridGraph::CellCenter(Int2 cell) const {
  return MakePoint(OriginA() + (static_cast<float>(cell.x) + 0.5f) * NodeSize(),
                   OriginB() + (static_cast<float>(cell.y) + 0.5f) * NodeSize(), Up(_settings.center));
}

Int2 GridGraph::WorldToCell(Vec3 point) const {
  // Clamp before converting so far-away or non-finite points cannot overflow int.
  const auto toCell = [](float offset, float size, int count) {
    // Floor rather than truncation: with size 1 an offset of -0.5 belongs to cell -1, while a
    // plain cast would give cell 0.
    const double c = std::floor(static_cast<double>(offset) / size);
    // Both limits yield a cell off the grid. With count 10, values of -12 and below become -11,
    // and values above 20 become 20.
    if (!(c > -2.0 - count)) return -1 - count;  // also catches NaN
    if (c > 2.0 * count) return 2 * count;
    return static_cast<int>(c);
  };
  return {toCell(PlaneA(point) - OriginA(), NodeSize(), Width()),
          toCell(PlaneB(point) - OriginB(), NodeSize(), Depth())};
}

// std::clamp needs ordered bounds, which hold because the constructor refuses sizes below 1.
Int2 GridGraph::ClampCell(Int2 cell) const {
  return {std::clamp(cell.x, 0, Width() - 1), std::clamp(cell.y, 0, Depth() - 1)};
}

// Searches square rings around the point's cell, starting from the clamped cell when the point is
// outside the grid. Height plays no part in the distance.
std::optional<int> GridGraph::GetNearest(Vec3 point, TagMask mask, float maxDistance) const {
  const Int2 origin = ClampCell(WorldToCell(point));
  const float pa = PlaneA(point);
  const float pb = PlaneB(point);
  const auto planeDistance = [&](int index) {
    const Vec3 p = Position(index);
    const float da = PlaneA(p) - pa;
    const float db = PlaneB(p) - pb;
    return std::sqrt(da * da + db * db);
  };
  // Every node on ring r (Chebyshev distance r from `origin`) is at least
  // r * nodeSize - slack from the point, so the search stops once that bound
  // passes the best distance found.
  const Vec3 originCentre = CellCenter(origin);
  // The point's offset from the origin cell's centre on the worse axis. With node size 1 and slack
  // 0.3, ring 2 has the bound 1.7, so the search stops there if a node at distance 1.2 is known.
  const float slack = std::max(std::abs(PlaneA(originCentre) - pa), std::abs(PlaneB(originCentre) - pb));
  std::optional<int> best;
  float bestDistance = maxDistance;
  const auto consider = [&](int x, int y) {
    const int index = x + y * Width();
    if (!NodeFlags::Traversable(Flags(index), mask)) return;
    const float d = planeDistance(index);
    // The first hit may lie exactly at maxDistance; later ones must be strictly closer, so the
    // first visited wins a tie.
    if (d <= bestDistance && (!best || d < bestDistance)) {
      best = index;
      bestDistance = d;
    }
  };
  // The origin lies inside the grid, so this many rings reach every cell even from a corner.
  const int maxRing = std::max(Width(), Depth());
  for (int r = 0; r <= maxRing; ++r) {
    const float bound = static_cast<float>(r) * NodeSize() - slack;
    if (bound > bestDistance) break;
    const int x0 = origin.x - r, x1 = origin.x + r, y0 = origin.y - r, y1 = origin.y + r;
    // The rows include the ring's corners and the columns below leave them out. The r > 0 tests
    // stop ring 0, where opposite sides coincide, from testing its cell twice.
    for (int x = std::max(x0, 0); x <= std::min(x1, Width() - 1); ++x) {
      if (y0 >= 0) consider(x, y0);
      if (r > 0 && y1 < Depth()) consider(x, y1);
    }
    for (int y = std::max(y0 + 1, 0); y <= std::min(y1 - 1, Depth() - 1); ++y) {
      if (x0 >= 0) consider(x0, y);
      if (r > 0 && x1 < Width()) consider(x1, y);
    }
  }
  return best;
}

bool GridGraph::IsLineClear(Vec3 from, Vec3 to, TagMask mask) const {
  const double s = NodeSize();
  return LineClearInCells((PlaneA(from) - OriginA()) / s, (PlaneB(from) - OriginB()) / s,
                          (PlaneA(to) - OriginA()) / s, (PlaneB(to) - OriginB()) / s, mask);
}

bool GridGraph::IsLineClear(Int2 from, Int2 to, TagMask mask) const {
  return LineClearInCells(from.x + 0.5, from.y + 0.5, to.x + 0.5, to.y + 0.5, mask);
}

// Walks every cell the segment crosses (in cell units), stepping across one
// cell boundary at a time.
bool GridGraph::LineClearInCells(double u0, double v0, double u1, double v1, TagMask mask) const {
  // The limit also keeps the conversions to int below in range.
  const double limit = 4.0 * (Width() + Depth());
  if (!(std::abs(u0) < limit && std::abs(v0) < limit && std::abs(u1) < limit && std::abs(v1) < limit)) {
    return false;  // far outside the grid, or not finite
  }
  Int2 cell{static_cast<int>(std::floor(u0)), static_cast<int>(std::floor(v0))};
  const Int2 end{static_cast<int>(std::floor(u1)), static_cast<int>(std::floor(v1))};
  if (!IsTraversable(cell, mask)) return false;

  const double du = u1 - u0, dv = v1 - v0;
  const int stepU = du > 0 ? 1 : (du < 0 ? -1 : 0);
  const int stepV = dv > 0 ? 1 : (dv < 0 ? -1 : 0);
  constexpr double INF = std::numeric_limits<double>::infinity();
  // t runs from 0 at the start to 1 at the end, and deltaU is the t that one cell takes. From u
  // 0.5 to 2.5, deltaU is 0.5 and the first boundary comes at tU 0.25. An axis without movement
  // gets infinity, so the other one is stepped.
  const double deltaU = stepU != 0 ? 1.0 / std::abs(du) : INF;
  const double deltaV = stepV != 0 ? 1.0 / std::abs(dv) : INF;
  double tU = stepU > 0 ? (cell.x + 1 - u0) * deltaU : (stepU < 0 ? (u0 - cell.x) * deltaU : INF);
  double tV = stepV > 0 ? (cell.y + 1 - v0) * deltaV : (stepV < 0 ? (v0 - cell.y) * deltaV : INF);
  constexpr double EPS = 1e-9;

  // The number of cell boundaries between start and end. Counting it down bounds the loop even if
  // rounding makes the walk miss the end cell.
  int steps = std::abs(end.x - cell.x) + std::abs(end.y - cell.y);
  while (steps > 0 && cell != end) {
    // From centre (0, 0) to centre (1, 1), tU and tV are both 0.5, so (1, 0), (0, 1) and then (1,
    // 1) are tested. The cutCorners setting has no influence here.
    if (std::abs(tU - tV) <= EPS) {
      // Through a corner: both side cells and the diagonal one must be open.
      if (!IsTraversable({cell.x + stepU, cell.y}, mask) || !IsTraversable({cell.x, cell.y + stepV}, mask)) {
        return false;
      }
      cell.x += stepU;
      cell.y += stepV;
      tU += deltaU;
      tV += deltaV;
      steps -= 2;
    } else if (tU < tV) {
      cell.x += stepU;
      tU += deltaU;
      --steps;
    } else {
      cell.y += stepV;
      tV += deltaV;
      --steps;
    }
    if (!IsTraversable(cell, mask)) return false;
  }
  // Covers the case where the steps ran out before the walk landed on the end cell.
  return IsTraversable(end, mask);
}

}  // namespace tessera::pathfinding
