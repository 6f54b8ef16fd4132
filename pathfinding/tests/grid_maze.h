#pragma once
// Builds small grid graphs from text pictures for the tests. The first text
// row is the top row (highest y). Characters:
//   '.' walkable ground   '#' blocked   '1'..'9' walkable with that tag
//   'T' walkable ground, transparent   'S' / 'G' walkable ground, marked

#include <string_view>
#include <vector>

#include "pathfinding/grid_graph.h"

namespace tessera::pathfinding::testing {

struct Maze {
  GridGraph graph;
  Int2 start{};
  Int2 goal{};
};

inline Maze MakeMaze(std::vector<std::string_view> rows, GridGraphSettings settings = {}) {
  settings.depth = static_cast<int>(rows.size());
  settings.width = static_cast<int>(rows.front().size());
  Maze maze{GridGraph(settings, 0)};
  for (int row = 0; row < settings.depth; ++row) {
    const int y = settings.depth - 1 - row;
    for (int x = 0; x < settings.width; ++x) {
      const char c = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(x)];
      std::uint32_t flags = NodeFlags::Make(c != '#');
      if (c >= '1' && c <= '9') flags = NodeFlags::Make(true, static_cast<std::uint32_t>(c - '0'));
      if (c == 'T') flags = NodeFlags::Make(true, 0, true);
      if (c == 'S') maze.start = {x, y};
      if (c == 'G') maze.goal = {x, y};
      maze.graph.SetFlags(x + y * settings.width, flags);
    }
  }
  return maze;
}

/// The same with the grid's lower-left corner at the world origin, as on a
/// 2D map: cell (x, y) spans [x, x + 1) * nodeSize by [y, y + 1) * nodeSize.
inline Maze MakeMapMaze(std::vector<std::string_view> rows, GridGraphSettings settings = {}) {
  settings.center = {static_cast<float>(rows.front().size()) * settings.nodeSize * 0.5f,
                     static_cast<float>(rows.size()) * settings.nodeSize * 0.5f, 0.0f};
  return MakeMaze(std::move(rows), settings);
}

}  // namespace tessera::pathfinding::testing
