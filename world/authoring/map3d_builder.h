#pragma once
// Builds a 3D map's ground assets from a height picture (the authoring tool
// behind `tessera-pack map build3d`):
//
//   - the height table ("Map3d/{id}/map3d_height_{id}.bytes"): one sample
//     per pixel, pixel (px, py) (py from the bottom) at world
//     x = origin.x + px * step, z = origin.z + py * step, its height
//     low + grey / 255 * (high - low) (grey: mean of red, green and blue);
//   - the navigation file ("Map3d/{id}/map3d_nav_{id}.bytes"): a grid on the
//     x-z plane of `cell`-unit cells covering the pixels (each pixel a
//     square of `step` centred on its sample), 8 neighbours without corner
//     cutting, each node placed at the ground height of its cell centre; a
//     cell is walkable when the walkable mask (same size as the height
//     picture) is light at the pixel under its centre, every cell when there
//     is no mask; cells past the picture are closed;
//   - the configuration ("Map3d/{id}/map3d_config_{id}.bytes"): {"mapid": id}.
//
// Errors come back as messages; nothing is written before every input has
// been read and checked.

#include <string>
#include <vector>

#include "pathfinding/result.h"
#include "world/map3d_height_data.h"

namespace tessera::authoring {

struct Map3DBuildOptions {
  int mapId = 0;
  std::string heightPicture;  // required
  std::string walkable;       // optional mask
  float originX = 0, originZ = 0;
  float step = Map3DHeightData::DEFAULT_STEP;  // world units per pixel, at least 0.01
  float low = 0, high = 10;                    // heights of black and white
  float cell = 0.5f;                           // grid cell side, world units
  std::string outputFolder;
};

struct Map3DBuildReport {
  int samplesX = 0, samplesZ = 0;
  int xGrid = 0, yGrid = 0;
  std::size_t walkableCells = 0;
  std::vector<std::string> written;
};

pathfinding::Result<Map3DBuildReport> BuildMap3D(const Map3DBuildOptions& options);

}  // namespace tessera::authoring
