#pragma once
// GridGraph: a regular lattice of width x depth square nodes, the graph the
// maps' navigation files carry. Node (x, y) has index x + y * width; x runs
// along the world x axis and y along the grid's depth axis, which is world y
// for 2D maps (GridPlane::XY) and world z for 3D maps (GridPlane::XZ).
//
// The lattice is centred on `center`: cell (x, y) spans
//   [origin.a + x * nodeSize, origin.a + (x + 1) * nodeSize) along the width and
//   [origin.b + y * nodeSize, origin.b + (y + 1) * nodeSize) along the depth,
// with origin = center - (width, depth) * nodeSize / 2 on the plane. A 2D map
// whose lower-left corner is the world origin has
// center = (width * nodeSize / 2, depth * nodeSize / 2, 0).
//
// Nodes may carry their own world position (3D maps: the ground height of
// each cell); paths then pass through those positions. Without them a node's
// position is its cell centre at the centre's height.
//
// Plain value type, not thread-safe for writes; searches only read it.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "pathfinding/node_flags.h"
#include "pathfinding/vec3.h"

namespace tessera::pathfinding {

enum class GridPlane : std::uint8_t {
  XY = 0,  // width along x, depth along y, height along z (2D maps)
  XZ = 1,  // width along x, depth along z, height along y (3D maps)
};

enum class Connectivity : std::uint8_t {
  Four = 4,   // orthogonal moves only
  Eight = 8,  // orthogonal and diagonal moves
};

struct GridGraphSettings {
  int width = 1;
  int depth = 1;
  float nodeSize = 1.0f;  // world units
  Vec3 center{};
  GridPlane plane = GridPlane::XY;
  Connectivity neighbours = Connectivity::Eight;
  /// With Eight: when false a diagonal move needs both cells beside it to be
  /// traversable, so paths never clip the corner of a blocked cell.
  bool cutCorners = false;
};

class GridGraph {
 public:
  /// Largest accepted node count (width * depth).
  static constexpr std::int64_t MAX_NODES = std::int64_t{1} << 24;

  /// Every node starts with `initialFlags` (by default: walkable ground).
  /// Throws std::invalid_argument for sizes outside 1..MAX_NODES, a node
  /// size that is not finite and positive, or a centre that is not finite.
  explicit GridGraph(const GridGraphSettings& settings,
                     std::uint32_t initialFlags = NodeFlags::WALKABLE_BIT);

  const GridGraphSettings& Settings() const { return _settings; }
  int Width() const { return _settings.width; }
  int Depth() const { return _settings.depth; }
  float NodeSize() const { return _settings.nodeSize; }
  Vec3 Center() const { return _settings.center; }
  int NodeCount() const { return static_cast<int>(_flags.size()); }

  bool Contains(Int2 cell) const {
    return cell.x >= 0 && cell.y >= 0 && cell.x < Width() && cell.y < Depth();
  }
  int Index(Int2 cell) const { return cell.x + cell.y * Width(); }
  Int2 Cell(int index) const { return {index % Width(), index / Width()}; }

  std::uint32_t Flags(int index) const { return _flags[static_cast<std::size_t>(index)]; }
  void SetFlags(int index, std::uint32_t flags) {
    _flags[static_cast<std::size_t>(index)] = flags;
    _revision = 0;
  }
  std::span<const std::uint32_t> AllFlags() const { return _flags; }
  /// For writing: take the span anew for each batch of changes (taking it
  /// counts as a change of the flags).
  std::span<std::uint32_t> AllFlags() {
    _revision = 0;
    return _flags;
  }

  /// Identifies the flags' contents: two graphs with the same revision have
  /// the same flags (a copy keeps its original's revision until either
  /// changes). Unique within the process; searches key their caches on it.
  /// Assigned lazily, so not safe to call from two threads at once.
  std::uint64_t Revision() const;

  /// Out-of-grid cells are never traversable.
  bool IsTraversable(Int2 cell, TagMask mask) const {
    return Contains(cell) && NodeFlags::Traversable(Flags(Index(cell)), mask);
  }

  bool HasPositions() const { return !_positions.empty(); }
  /// The node's own position when positions are present, else its cell centre.
  Vec3 Position(int index) const;
  /// Gives the node its own position (the first call gives every node its
  /// cell centre first).
  void SetPosition(int index, Vec3 position);
  std::span<const Vec3> AllPositions() const { return _positions; }

  /// The cell centre on the lattice, at the centre's height.
  Vec3 CellCenter(Int2 cell) const;
  /// The cell holding a world point (floor division; may lie outside).
  Int2 WorldToCell(Vec3 point) const;
  Int2 ClampCell(Int2 cell) const;

  /// The traversable node closest to `point` on the grid's plane, within
  /// `maxDistance` world units; nullopt when there is none.
  std::optional<int> GetNearest(Vec3 point, TagMask mask,
                                float maxDistance = std::numeric_limits<float>::infinity()) const;

  /// True when every cell that the segment between the two world points
  /// touches is traversable. Where it passes exactly through a cell corner
  /// both cells beside the corner must be traversable.
  bool IsLineClear(Vec3 from, Vec3 to, TagMask mask) const;
  /// The same between two cell centres.
  bool IsLineClear(Int2 from, Int2 to, TagMask mask) const;

  // Coordinates on the grid's plane and along its height axis.
  float PlaneA(Vec3 v) const { return v.x; }
  float PlaneB(Vec3 v) const { return _settings.plane == GridPlane::XY ? v.y : v.z; }
  float Up(Vec3 v) const { return _settings.plane == GridPlane::XY ? v.z : v.y; }
  Vec3 MakePoint(float a, float b, float up) const {
    return _settings.plane == GridPlane::XY ? Vec3{a, b, up} : Vec3{a, up, b};
  }

 private:
  bool LineClearInCells(double u0, double v0, double u1, double v1, TagMask mask) const;
  float OriginA() const { return PlaneA(_settings.center) - Width() * NodeSize() * 0.5f; }
  float OriginB() const { return PlaneB(_settings.center) - Depth() * NodeSize() * 0.5f; }

  GridGraphSettings _settings;
  std::vector<std::uint32_t> _flags;
  std::vector<Vec3> _positions;
  mutable std::uint64_t _revision = 0;  // 0: changed since last asked
};

}  // namespace tessera::pathfinding
