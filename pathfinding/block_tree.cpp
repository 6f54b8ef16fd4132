#include "pathfinding/block_tree.h"

#include <algorithm>

namespace tessera::pathfinding {

BlockTree::BlockTree(const std::uint8_t* open, int stride, int rows)
    : _blockOf(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows), -1),
      _headMark(_blockOf.size(), 0) {
  Build(open, stride);
}

// Tarjan's depth-first search for cut cells, without recursion: a block is
// complete when a child's subtree reaches no higher than its parent cell.
// Each tree of the search gets a root block of its own holding only the
// root cell, so that blocks joined at the root have a common parent.
void BlockTree::Build(const std::uint8_t* open, int stride) {
  const std::size_t cells = _blockOf.size();
  std::vector<std::int32_t> order(cells, 0), low(cells, 0);
  std::vector<std::uint8_t> next(cells, 0);  // the next move to try
  std::vector<std::int32_t> path, pending;   // the search's path; cells not yet in a block
  const int moves[8] = {1, -1, stride, -stride, stride + 1, stride - 1, -stride + 1, -stride - 1};
  const auto legal = [&](int cell, int move) {
    const int to = cell + moves[move];
    if (!open[to]) return false;
    if (move < 4) return true;
    const int dx = (move == 4 || move == 6) ? 1 : -1;
    return open[cell + dx] && open[to - dx];
  };
  std::int32_t clock = 0;
  for (int root = stride + 1; root < static_cast<int>(cells) - stride - 1; ++root) {
    if (!open[root] || order[static_cast<std::size_t>(root)] != 0) continue;
    const auto rootIndex = static_cast<std::size_t>(root);
    order[rootIndex] = low[rootIndex] = ++clock;
    path.assign(1, root);
    pending.assign(1, root);
    while (!path.empty()) {
      const int cell = path.back();
      const auto c = static_cast<std::size_t>(cell);
      if (next[c] < 8) {
        const int move = next[c]++;
        if (!legal(cell, move)) continue;
        const int to = cell + moves[move];
        const auto t = static_cast<std::size_t>(to);
        if (order[t] == 0) {
          order[t] = low[t] = ++clock;
          path.push_back(to);
          pending.push_back(to);
        } else {
          low[c] = std::min(low[c], order[t]);
        }
        continue;
      }
      path.pop_back();
      if (path.empty()) break;
      const int parent = path.back();
      const auto p = static_cast<std::size_t>(parent);
      low[p] = std::min(low[p], low[c]);
      if (low[c] >= order[p]) {
        const auto block = static_cast<std::int32_t>(_blocks.size());
        _blocks.push_back({-1, parent, 0, 0});
        for (std::int32_t member = -1; member != cell;) {
          member = pending.back();
          pending.pop_back();
          _blockOf[static_cast<std::size_t>(member)] = block;
        }
      }
    }
    const auto rootBlock = static_cast<std::int32_t>(_blocks.size());
    _blocks.push_back({-1, -1, 0, 0});
    _blockOf[rootIndex] = rootBlock;
  }
  // Blocks were completed children first, so parents come later.
  for (Block& block : _blocks) {
    if (block.head >= 0) block.parent = _blockOf[static_cast<std::size_t>(block.head)];
  }
  for (std::size_t i = _blocks.size(); i-- > 0;) {
    Block& block = _blocks[i];
    block.depth = block.parent < 0 ? 0 : _blocks[static_cast<std::size_t>(block.parent)].depth + 1;
  }
}

void BlockTree::Mark(std::int32_t block) {
  Block& b = _blocks[static_cast<std::size_t>(block)];
  b.mark = _stamp;
  if (b.head >= 0) _headMark[static_cast<std::size_t>(b.head)] = _stamp;
}

bool BlockTree::MarkWay(int start, int goal) {
  std::int32_t a = _blockOf[static_cast<std::size_t>(start)];
  std::int32_t b = _blockOf[static_cast<std::size_t>(goal)];
  if (a < 0 || b < 0) return false;
  if (++_stamp == 0) {  // wrapped: old marks would look current
    for (Block& block : _blocks) block.mark = 0;
    std::fill(_headMark.begin(), _headMark.end(), 0);
    _stamp = 1;
  }
  // Up the tree from both ends until they meet (cells of two separate
  // regions never do; then no way exists and marking what was passed is harmless).
  while (a != b && a >= 0 && b >= 0) {
    std::int32_t& deeper =
        _blocks[static_cast<std::size_t>(a)].depth >= _blocks[static_cast<std::size_t>(b)].depth ? a : b;
    Mark(deeper);
    deeper = _blocks[static_cast<std::size_t>(deeper)].parent;
  }
  if (a == b && a >= 0) Mark(a);
  return true;
}

}  // namespace tessera::pathfinding
