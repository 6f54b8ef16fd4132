#pragma once
// GraphSerializer: the library's binary graph-set format (navigation files).
// The layout is documented in docs/grid-graph-format.md. Node flags are
// stored unchanged; saving and loading a set round-trips it exactly.
//
// Load treats its input as hostile: every count is checked against the bytes
// that remain before anything is allocated, and every failure comes back as
// an error message naming the field and its byte offset.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pathfinding/graph_set.h"
#include "pathfinding/result.h"

namespace tessera::pathfinding {

class GraphSerializer {
 public:
  static constexpr char MAGIC[8] = {'T', 'S', 'G', 'R', 'A', 'P', 'H', '\x1A'};
  static constexpr std::uint16_t VERSION = 1;
  static constexpr std::uint8_t GRAPH_TYPE_GRID = 1;
  static constexpr std::uint8_t OPTION_CUT_CORNERS = 1u << 0;
  static constexpr std::uint8_t OPTION_POSITIONS = 1u << 1;

  static std::vector<std::byte> Save(const GraphSet& graphs);
  static Result<GraphSet> Load(std::span<const std::byte> bytes);
  static Result<GraphSet> Load(std::span<const std::uint8_t> bytes) { return Load(std::as_bytes(bytes)); }
};

}  // namespace tessera::pathfinding
