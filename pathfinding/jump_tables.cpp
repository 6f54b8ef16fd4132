#include "pathfinding/jump_tables.h"

namespace tessera::pathfinding {

JumpTables::JumpTables(const std::uint8_t* open, int stride, int rows) : _open(open), _stride(stride), _rows(rows) {
  for (auto& distance : _distance) distance.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows), 0);
  FillStraight(East, 1, stride);
  FillStraight(West, -1, stride);
  FillStraight(North, stride, 1);
  FillStraight(South, -stride, 1);
  FillDiagonal(NorthEast, 1, 1);
  FillDiagonal(NorthWest, -1, 1);
  FillDiagonal(SouthWest, -1, -1);
  FillDiagonal(SouthEast, 1, -1);
  _open = nullptr;  // the bytes belong to the caller
}

// Every cell inside the border, in index order or backwards.
template <class Visit>
void JumpTables::VisitInner(bool backwards, Visit&& visit) const {
  const int first = _stride + 1, last = (_rows - 2) * _stride + _stride - 2;
  const auto inner = [&](int cell) {
    const int x = cell % _stride;
    return x != 0 && x != _stride - 1;
  };
  if (backwards) {
    for (int cell = last; cell >= first; --cell)
      if (inner(cell)) visit(cell);
  } else {
    for (int cell = first; cell <= last; ++cell)
      if (inner(cell)) visit(cell);
  }
}

// A cell entered from cell - step is a jump point when a cell beside it is
// open while the one beside the cell it came from is closed. Each cell's
// distance follows from the next one's, so the cells are visited against the
// move's direction.
void JumpTables::FillStraight(Move move, int step, int side) {
  const std::uint8_t* open = _open;
  std::int16_t* distance = _distance[move].data();
  const auto forced = [&](int q) {
    return (open[q + side] && !open[q + side - step]) || (open[q - side] && !open[q - side - step]);
  };
  const auto fill = [&](int q) {
    const int next = q + step;
    if (!open[next]) {
      distance[q] = 0;
    } else if (forced(next)) {
      distance[q] = 1;
    } else {
      const int d = distance[next];
      distance[q] = static_cast<std::int16_t>(d > 0 ? d + 1 : d - 1);
    }
  };
  VisitInner(step > 0, fill);
}

// A diagonal move needs both cells beside it open; the cell reached is a
// jump point when a straight jump along either axis of the move finds one.
void JumpTables::FillDiagonal(Move move, int dx, int dy) {
  const std::uint8_t* open = _open;
  const int sy = dy * _stride, step = dx + sy;
  const std::int16_t* alongX = _distance[dx > 0 ? East : West].data();
  const std::int16_t* alongY = _distance[dy > 0 ? North : South].data();
  std::int16_t* distance = _distance[move].data();
  const auto fill = [&](int n) {
    const int m = n + step;
    if (!open[n + dx] || !open[n + sy] || !open[m]) {
      distance[n] = 0;
    } else if (alongX[m] > 0 || alongY[m] > 0) {
      distance[n] = 1;
    } else {
      const int d = distance[m];
      distance[n] = static_cast<std::int16_t>(d > 0 ? d + 1 : d - 1);
    }
  };
  VisitInner(dy > 0, fill);
}

}  // namespace tessera::pathfinding
