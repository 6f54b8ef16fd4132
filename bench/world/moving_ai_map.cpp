/*
 * Makes square test maps in the Moving AI text format, turns such text into a grid graph and picks
 * start and goal nodes for path queries on it. The generators draw into a grid of characters,
 * which is then written out below a header; the parser reads that header and the rows, and also
 * accepts maps that are not square. A map may fall into separate regions, so the queries are drawn
 * from the largest one only. Random choices come from a generator seeded by the caller, so the
 * same arguments give the same maps and queries.
 */
#include "bench/world/moving_ai_map.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <utility>

namespace tessera::bench {
namespace {

using pathfinding::GridGraph;
using pathfinding::Int2;
using pathfinding::NodeFlags::Make;

// Rows of map characters, row 0 at the top.
using Picture = std::vector<std::string>;

// Paints the cells from (x0, y0) up to but not including (x1, y1), clipped to the map, so callers
// may pass rectangles that run over the edge. The row count serves as the limit in both
// directions, which holds for square maps only.
void Fill(Picture& map, int x0, int y0, int x1, int y1, char c) {
  const int size = static_cast<int>(map.size());
  for (int y = std::max(y0, 0); y < std::min(y1, size); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, size); ++x) map[y][x] = c;
  }
}

// Scattered rectangles of rock and single trees: about a quarter blocked.
Picture OpenGround(int size, std::mt19937& random) {
  Picture map(size, std::string(size, '.'));
  const int rectangles = size * size / 400;
  for (int i = 0; i < rectangles; ++i) {
    const int w = 1 + static_cast<int>(random() % 24), h = 1 + static_cast<int>(random() % 24);
    const int x = static_cast<int>(random() % size), y = static_cast<int>(random() % size);
    Fill(map, x, y, x + w, y + h, '@');
  }
  for (int i = 0; i < size * size / 30; ++i) map[random() % size][random() % size] = 'T';
  return map;
}

// Rooms 31 cells wide between one-cell walls; most walls have a door of
// four cells at a random place.
Picture Rooms(int size, std::mt19937& random) {
  constexpr int ROOM = 32, DOOR = 4;
  Picture map(size, std::string(size, '.'));
  for (int line = 0; line < size; line += ROOM) {
    Fill(map, line, 0, line + 1, size, '@');
    Fill(map, 0, line, size, line + 1, '@');
  }
  for (int a = 0; a < size; a += ROOM) {
    for (int b = ROOM; b < size; b += ROOM) {
      if (random() % 10 < 8) {  // a door in the vertical wall at x = b
        // The offset is 0 to 26, so with a = 32 the door starts at 33 to 59 and ends at 62 at the
        // latest, clear of the crossing wall at 64.
        const int y = a + 1 + static_cast<int>(random() % (ROOM - 1 - DOOR));
        Fill(map, b, y, b + 1, y + DOOR, '.');
      }
      if (random() % 10 < 8) {  // a door in the horizontal wall at y = b
        const int x = a + 1 + static_cast<int>(random() % (ROOM - 1 - DOOR));
        Fill(map, x, b, x + DOOR, b + 1, '.');
      }
    }
  }
  return map;
}

// A perfect maze (depth-first carving) with corridors and walls `width` cells wide.
Picture Maze(int size, int width, std::mt19937& random) {
  Picture map(size, std::string(size, '@'));
  // Each maze cell takes a corridor and the wall after it: with width 2, size 16 gives 4 cells,
  // whose corridors begin at 0, 4, 8 and 12.
  const int cells = size / (2 * width);
  std::vector<bool> seen(static_cast<std::size_t>(cells * cells), false);
  std::vector<Int2> stack{{0, 0}};
  seen[0] = true;
  const auto open = [&](Int2 c) {
    const int x = c.x * 2 * width, y = c.y * 2 * width;
    Fill(map, x, y, x + width, y + width, '.');
  };
  open({0, 0});
  while (!stack.empty()) {
    const Int2 c = stack.back();
    Int2 options[4];
    int count = 0;
    for (const Int2 d : {Int2{1, 0}, Int2{-1, 0}, Int2{0, 1}, Int2{0, -1}}) {
      const Int2 n{c.x + d.x, c.y + d.y};
      if (n.x >= 0 && n.y >= 0 && n.x < cells && n.y < cells && !seen[static_cast<std::size_t>(n.x + n.y * cells)]) {
        options[count++] = n;
      }
    }
    if (count == 0) {
      stack.pop_back();
      continue;
    }
    const Int2 n = options[random() % static_cast<unsigned>(count)];
    seen[static_cast<std::size_t>(n.x + n.y * cells)] = true;
    open(n);
    // The wall between c and n.
    const int x0 = std::min(c.x, n.x) * 2 * width + (c.x != n.x ? width : 0);
    const int y0 = std::min(c.y, n.y) * 2 * width + (c.y != n.y ? width : 0);
    // With width 2, going from cell (1, 0) to (2, 0) gives x0 = 1 * 4 + 2 = 6 and y0 = 0, which
    // opens columns 6 and 7 between the corridors at 4 and 8.
    Fill(map, x0, y0, x0 + width, y0 + width, '.');
    stack.push_back(n);
  }
  return map;
}

bool Passable(char c) { return c == '.' || c == 'G' || c == 'S'; }

}  // namespace

std::string GenerateMovingAiMap(MapKind kind, int size, std::uint32_t seed, int corridor) {
  std::mt19937 random(seed);
  Picture map;
  switch (kind) {
    case MapKind::Open:
      map = OpenGround(size, random);
      break;
    case MapKind::Rooms:
      map = Rooms(size, random);
      break;
    case MapKind::Maze:
      map = Maze(size, corridor, random);
      break;
  }
  std::string text = "type octile\nheight " + std::to_string(size) + "\nwidth " + std::to_string(size) + "\nmap\n";
  for (const std::string& row : map) text += row + "\n";
  return text;
}

GridGraph ParseMovingAiMap(std::string_view text, float cellSize) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Accepts CRLF line ends; a carriage return left in place would make the map rows one
    // character too wide.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  int width = 0, height = 0;
  std::size_t row0 = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.starts_with("height ")) height = std::atoi(std::string(line.substr(7)).c_str());
    if (line.starts_with("width ")) width = std::atoi(std::string(line.substr(6)).c_str());
    if (line == "map") {
      row0 = i + 1;
      break;
    }
  }
  // row0 stays 0 when there is no map line, and atoi gives 0 for a size that is not a number, so
  // both cases are rejected here. Lines after the last row are ignored.
  if (width <= 0 || height <= 0 || row0 == 0 || lines.size() < row0 + static_cast<std::size_t>(height)) {
    throw std::runtime_error("not a Moving AI map");
  }
  GridGraph graph({.width = width,
                   .depth = height,
                   .nodeSize = cellSize,
                   .center = {width * cellSize / 2, height * cellSize / 2, 0}},
                  0);
  for (int row = 0; row < height; ++row) {
    const std::string_view line = lines[row0 + static_cast<std::size_t>(row)];
    if (static_cast<int>(line.size()) != width) throw std::runtime_error("map row of the wrong width");
    // Row 0 is the top of the picture but y grows upwards: with height 512, row 0 goes to y = 511
    // and row 511 to y = 0.
    for (int x = 0; x < width; ++x) graph.SetFlags(graph.Index({x, height - 1 - row}), Make(Passable(line[x])));
  }
  return graph;
}

std::vector<std::pair<int, int>> ConnectedQueries(const GridGraph& graph, int count, int minDistance,
                                                  std::uint32_t seed) {
  // Label regions with 4-neighbour flood fills (diagonal moves never join
  // regions when corners may not be cut), keep the largest.
  std::vector<int> region(static_cast<std::size_t>(graph.NodeCount()), -1);
  std::vector<int> sizes;
  std::vector<int> stack;
  for (int start = 0; start < graph.NodeCount(); ++start) {
    if (region[start] >= 0 || !pathfinding::NodeFlags::Walkable(graph.Flags(start))) continue;
    const int label = static_cast<int>(sizes.size());
    sizes.push_back(0);
    stack.assign(1, start);
    // Labelled when pushed and not when popped, so a node enters the stack only once and sizes
    // counts it once.
    region[start] = label;
    while (!stack.empty()) {
      const Int2 c = graph.Cell(stack.back());
      stack.pop_back();
      ++sizes.back();
      for (const Int2 d : {Int2{1, 0}, Int2{-1, 0}, Int2{0, 1}, Int2{0, -1}}) {
        const Int2 n{c.x + d.x, c.y + d.y};
        if (!graph.IsTraversable(n, pathfinding::ALL_TAGS)) continue;
        const int index = graph.Index(n);
        if (region[index] >= 0) continue;
        region[index] = label;
        stack.push_back(index);
      }
    }
  }
  const int largest = static_cast<int>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
  std::vector<int> members;
  for (int i = 0; i < graph.NodeCount(); ++i) {
    if (region[i] == largest) members.push_back(i);
  }
  std::mt19937 random(seed);
  std::vector<std::pair<int, int>> queries;
  while (static_cast<int>(queries.size()) < count) {
    const int a = members[random() % members.size()], b = members[random() % members.size()];
    const Int2 ca = graph.Cell(a), cb = graph.Cell(b);
    // The distance is the larger of the two axis differences: (10, 10) and (14, 40) are 30 apart.
    // Closer pairs are drawn again, so the region must hold pairs at least minDistance apart for
    // the loop to end.
    if (std::max(std::abs(ca.x - cb.x), std::abs(ca.y - cb.y)) >= minDistance) queries.emplace_back(a, b);
  }
  return queries;
}

}  // namespace tessera::bench
