#pragma once
// The 32-bit flags word every grid node carries, stored unchanged in graph
// files (docs/grid-graph-format.md):
//
//   bit  0      walkable
//   bits 1-17   area (17 bits; connected-region number, informational)
//   bit  18     reserved (kept as read)
//   bits 19-22  tag (4 bits; 0 = ground, 1 = sky)
//   bit  23     transparent (characters standing here are drawn see-through)
//   bits 24-31  graph index (the graph's position in its set)

#include <cstdint>

namespace tessera::pathfinding {

/// A set of allowed node tags: bit n allows tag n. Only the low 16 bits
/// matter, so the masks -1 (all tags) and -3 (all but tag 1) work as given.
using TagMask = std::uint32_t;

inline constexpr TagMask ALL_TAGS = 0xFFFFFFFFu;

namespace NodeFlags {

inline constexpr std::uint32_t WALKABLE_BIT = 1u << 0;
inline constexpr int AREA_SHIFT = 1;
inline constexpr std::uint32_t AREA_MASK = 0x1FFFFu << AREA_SHIFT;
inline constexpr int TAG_SHIFT = 19;
inline constexpr std::uint32_t TAG_MASK = 0xFu << TAG_SHIFT;
inline constexpr std::uint32_t TRANSPARENT_BIT = 1u << 23;
inline constexpr int GRAPH_INDEX_SHIFT = 24;
inline constexpr std::uint32_t GRAPH_INDEX_MASK = 0xFFu << GRAPH_INDEX_SHIFT;

constexpr bool Walkable(std::uint32_t flags) { return (flags & WALKABLE_BIT) != 0; }
constexpr std::uint32_t Area(std::uint32_t flags) { return (flags & AREA_MASK) >> AREA_SHIFT; }
constexpr std::uint32_t Tag(std::uint32_t flags) { return (flags & TAG_MASK) >> TAG_SHIFT; }
constexpr bool Transparent(std::uint32_t flags) { return (flags & TRANSPARENT_BIT) != 0; }
constexpr std::uint32_t GraphIndex(std::uint32_t flags) { return (flags & GRAPH_INDEX_MASK) >> GRAPH_INDEX_SHIFT; }

/// Builds a flags word; out-of-range fields are cut to their width.
constexpr std::uint32_t Make(bool walkable, std::uint32_t tag = 0, bool transparent = false,
                             std::uint32_t area = 0, std::uint32_t graphIndex = 0) {
  return (walkable ? WALKABLE_BIT : 0u) | ((area << AREA_SHIFT) & AREA_MASK) |
         ((tag << TAG_SHIFT) & TAG_MASK) | (transparent ? TRANSPARENT_BIT : 0u) |
         ((graphIndex << GRAPH_INDEX_SHIFT) & GRAPH_INDEX_MASK);
}

constexpr std::uint32_t WithTag(std::uint32_t flags, std::uint32_t tag) {
  return (flags & ~TAG_MASK) | ((tag << TAG_SHIFT) & TAG_MASK);
}
constexpr std::uint32_t WithWalkable(std::uint32_t flags, bool walkable) {
  return walkable ? (flags | WALKABLE_BIT) : (flags & ~WALKABLE_BIT);
}

/// A node may be entered by a search when it is walkable and its tag is allowed.
constexpr bool Traversable(std::uint32_t flags, TagMask mask) {
  return Walkable(flags) && ((mask >> Tag(flags)) & 1u) != 0;
}

}  // namespace NodeFlags
}  // namespace tessera::pathfinding
