#pragma once
// JumpTables: for every cell of a grid and each of the eight moves, how far
// jump point search would travel before it stops, computed once for a grid
// that does not change. With them a straight or diagonal jump is a lookup
// instead of a scan (the goal, which also stops a jump, is tested on the
// fly). Distances are signed: d > 0 means a jump point d cells ahead; d <= 0
// means -d open cells and then a closed one, with no jump point between.
//
// Built from the padded open-cell bytes of JumpPointSearch (a closed border
// one cell wide, row stride = width + 2); 16 bytes per padded cell.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessera::pathfinding {

class JumpTables {
 public:
  // Moves: the four straight ones, then the four diagonal ones.
  enum Move { East, West, North, South, NorthEast, NorthWest, SouthWest, SouthEast };

  /// Longest line the 16-bit distances hold; larger grids are searched without tables.
  static constexpr int MAX_LINE = 32000;
  static bool Fits(int stride, int rows) { return stride <= MAX_LINE && rows <= MAX_LINE; }

  JumpTables(const std::uint8_t* open, int stride, int rows);

  int Distance(Move move, int padded) const { return _distance[move][static_cast<std::size_t>(padded)]; }
  static Move Diagonal(int dx, int dy) {
    return dy > 0 ? (dx > 0 ? NorthEast : NorthWest) : (dx > 0 ? SouthEast : SouthWest);
  }
  std::size_t MemoryBytes() const { return _distance[0].size() * sizeof(std::int16_t) * _distance.size(); }

 private:
  void FillStraight(Move move, int step, int side);
  void FillDiagonal(Move move, int dx, int dy);
  template <class Visit>
  void VisitInner(bool backwards, Visit&& visit) const;

  const std::uint8_t* _open;
  int _stride;
  int _rows;
  std::array<std::vector<std::int16_t>, 8> _distance;
};

}  // namespace tessera::pathfinding
