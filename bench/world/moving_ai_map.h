#pragma once
// Benchmark maps in the Moving AI map format ("type octile", "height H",
// "width W", "map", then H rows of W characters; '.', 'G' and 'S' pass,
// everything else blocks; the first row is the top of the map), and the
// three generated kinds the path benchmarks search: open ground with
// obstacles, rooms with doors, and mazes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pathfinding/grid_graph.h"

namespace tessera::bench {

enum class MapKind { Open, Rooms, Maze };

// The map text of a generated kind; the same seed gives the same map.
// `corridor` is the width of a maze's corridors and walls.
std::string GenerateMovingAiMap(MapKind kind, int size, std::uint32_t seed, int corridor = 4);

// Parses a map into a grid graph with 8 neighbours and no corner cutting,
// lower-left corner at the world origin, cells of `cellSize` world units.
// Throws std::runtime_error on a malformed map.
pathfinding::GridGraph ParseMovingAiMap(std::string_view text, float cellSize);

// `count` start/goal node pairs in one connected region, at least
// `minDistance` cells apart (Chebyshev).
std::vector<std::pair<int, int>> ConnectedQueries(const pathfinding::GridGraph& graph, int count, int minDistance,
                                                  std::uint32_t seed);

}  // namespace tessera::bench
