#pragma once
// Builds a 2D map's source assets from pictures (the authoring tool behind
// `tessera-pack map build`):
//
//   - the map picture cut into 256-pixel tiles, column i from the left and
//     row j from the bottom ("Map2d/{id}/tilemap_{id}/tile_{id}_{i}_{j}.png";
//     tiles past the picture's right or top edge are padded transparent);
//   - the navigation file ("Map2d/ConfigData/nav_{id}.bytes"): a grid of
//     `cellPixels`-pixel cells over the picture, lower-left corner at the
//     world origin (100 pixels per world unit), 8 neighbours without corner
//     cutting. A cell is walkable, transparent or sky when the mask picture
//     is light (mean of red, green and blue at least 128, alpha at least
//     128) at the cell's centre; without a walkable mask every cell is
//     walkable. Sky cells are walkable with tag 1 (flying walkers only),
//     whatever the walkable mask says; cells whose centre lies past the
//     picture are closed;
//   - the map configuration ("Map2d/ConfigData/se_config_{id}.bytes"): the
//     tile counts, the transfer points of a JSON file holding an array of
//     transfer records ({"idx", "pos": {"x", "y"}, "size": {"x", "y"}},
//     world units), and the effects of a JSON file holding an object with
//     any of "fgEffectList", "bgEffectList", "tfEffectList", "mcEffectList".
//
// Masks must have the map picture's size. Files are written under the
// output folder at their asset paths. Errors (unreadable or mismatched
// pictures, malformed JSON, bad numbers) come back as messages; nothing is
// written before every input has been read and checked.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/image_codec.h"
#include "pathfinding/graph_set.h"
#include "pathfinding/result.h"
#include "world/grid_map_config.h"

namespace tessera::authoring {

inline constexpr int TILE_PIXELS = 256;

struct MapBuildOptions {
  int mapId = 0;
  std::string picture;      // required
  std::string walkable;     // optional masks
  std::string transparent;
  std::string sky;
  int cellPixels = 32;
  std::string transfers;    // optional JSON files
  std::string effects;
  std::string outputFolder;
  // Called as work proceeds: (steps done, steps in all).
  std::function<void(std::size_t, std::size_t)> progress;
};

struct MapBuildReport {
  int xTile = 0, yTile = 0;
  int xGrid = 0, yGrid = 0;
  std::size_t walkableCells = 0, transparentCells = 0, skyCells = 0;
  std::vector<std::string> written;  // asset paths, in writing order
};

// The masks a navigation grid is made from (null: absent).
struct MapMasks {
  const engine::DecodedImage* walkable = nullptr;
  const engine::DecodedImage* transparent = nullptr;
  const engine::DecodedImage* sky = nullptr;
};

// Light at pixel (x, y) (bottom row first), see the file comment.
bool IsLight(const engine::DecodedImage& image, int x, int y);

// The navigation grid of a picture of width x height pixels.
pathfinding::GridGraph BuildNavigationGrid(int width, int height, int cellPixels, const MapMasks& masks);

// Tile (i, j) of a picture, 256 x 256 pixels.
engine::DecodedImage CutTile(const engine::DecodedImage& picture, int i, int j);

pathfinding::Result<MapBuildReport> BuildMap(const MapBuildOptions& options);

}  // namespace tessera::authoring
