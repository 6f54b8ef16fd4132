#pragma once
// OpenList: the searches' priority queue of open nodes, a binary min-heap of
// (key, node) with decrease-key. Each node's heap position lives in an array
// indexed by node, so a node may be in the list at most once.
//
// Keys pack f and h into one integer (see Key): lower f first, and among
// equal f the entry nearer the goal, compared with one integer compare.
//
// Keeps its buffers between searches; not thread-safe.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessera::pathfinding {

class OpenList {
 public:
  struct Entry {
    std::uint64_t key;
    std::int32_t node;
  };

  /// f (saturated to 40 bits) << 24 | h (saturated to 24 bits).
  static std::uint64_t Key(std::uint64_t g, std::uint64_t h) {
    constexpr std::uint64_t F_MAX = (std::uint64_t{1} << 40) - 1;
    constexpr std::uint64_t H_MAX = (std::uint64_t{1} << 24) - 1;
    const std::uint64_t f = g + h < g ? F_MAX : std::min(g + h, F_MAX);
    return f << 24 | std::min(h, H_MAX);
  }

  /// Empties the list and makes room for nodes 0 .. nodeCount - 1.
  void Reset(std::size_t nodeCount) {
    _heap.clear();
    if (_position.size() < nodeCount) _position.resize(nodeCount);
  }
  bool Empty() const { return _heap.empty(); }

  void Push(std::uint64_t key, std::int32_t node) {
    _heap.push_back({key, node});
    SiftUp(_heap.size() - 1);
  }
  Entry Pop() {
    const Entry top = _heap.front();
    _heap.front() = _heap.back();
    _heap.pop_back();
    if (!_heap.empty()) SiftDown(0);
    return top;
  }
  /// Lowers the key of a node that is in the list.
  void DecreaseKey(std::int32_t node, std::uint64_t key) {
    const std::size_t index = _position[static_cast<std::size_t>(node)];
    _heap[index].key = key;
    SiftUp(index);
  }

 private:
  void Place(std::size_t index, Entry entry) {
    _heap[index] = entry;
    _position[static_cast<std::size_t>(entry.node)] = static_cast<std::uint32_t>(index);
  }
  void SiftUp(std::size_t index) {
    const Entry entry = _heap[index];
    while (index > 0) {
      const std::size_t parent = (index - 1) / 2;
      if (_heap[parent].key <= entry.key) break;
      Place(index, _heap[parent]);
      index = parent;
    }
    Place(index, entry);
  }
  void SiftDown(std::size_t index) {
    const Entry entry = _heap[index];
    const std::size_t size = _heap.size();
    while (true) {
      std::size_t child = 2 * index + 1;
      if (child >= size) break;
      if (child + 1 < size && _heap[child + 1].key < _heap[child].key) ++child;
      if (entry.key <= _heap[child].key) break;
      Place(index, _heap[child]);
      index = child;
    }
    Place(index, entry);
  }

  std::vector<Entry> _heap;
  std::vector<std::uint32_t> _position;
};

}  // namespace tessera::pathfinding
