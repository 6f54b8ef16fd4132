#pragma once
// BlockTree: the blocks (biconnected pieces) of a grid's open cells and the
// tree they form through the cells that join them, for a grid that does not
// change. A shortest path never enters a piece that hangs off the way
// between its ends by a single cell (it would have to leave through that cell
// again), so a search may skip every cell outside the blocks on the tree's
// path from the start's block to the goal's. On a maze, whose corridors are
// all such pieces, that leaves the way itself.
//
// Built from the padded open-cell bytes of JumpPointSearch (closed border
// one cell wide, row stride = width + 2) with the same moves: 8 neighbours,
// a diagonal move needs both cells beside it open.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessera::pathfinding {

class BlockTree {
 public:
  BlockTree(const std::uint8_t* open, int stride, int rows);

  /// Marks the cells a shortest path between two open padded cells may use;
  /// false (nothing marked) when either cell is closed.
  bool MarkWay(int start, int goal);
  /// After MarkWay: whether a padded cell may lie on a shortest path.
  bool OnWay(int cell) const {
    const std::int32_t block = _blockOf[static_cast<std::size_t>(cell)];
    return (block >= 0 && _blocks[static_cast<std::size_t>(block)].mark == _stamp) ||
           _headMark[static_cast<std::size_t>(cell)] == _stamp;
  }

  std::size_t BlockCount() const { return _blocks.size(); }
  std::size_t MemoryBytes() const {
    return _blockOf.size() * sizeof(std::int32_t) + _headMark.size() * sizeof(std::uint32_t) +
           _blocks.size() * sizeof(Block);
  }

 private:
  struct Block {
    std::int32_t parent = -1;  // the block holding `head` as an inner cell, -1 for a tree's root
    std::int32_t head = -1;    // the cell joining it to its parent, -1 for a root
    std::int32_t depth = 0;
    std::uint32_t mark = 0;
  };
  void Build(const std::uint8_t* open, int stride);
  void Mark(std::int32_t block);

  std::vector<std::int32_t> _blockOf;    // by padded cell, -1 for closed cells
  std::vector<std::uint32_t> _headMark;  // by padded cell: marked as a marked block's head
  std::vector<Block> _blocks;
  std::uint32_t _stamp = 0;
};

}  // namespace tessera::pathfinding
