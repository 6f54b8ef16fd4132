/*
 * Converts the configuration from and to JSON, with Parse turning parser exceptions into error
 * results.
 */
#include "world/grid_map_config.h"

namespace tessera {

pathfinding::Result<GridMapConfig> GridMapConfig::Parse(std::string_view json) {
  GridMapConfig config;
  try {
    config = JsonHelper::Parse<GridMapConfig>(json);
  } catch (const std::exception& e) {
    return pathfinding::Error{e.what()};
  }
  // The product is taken in 64 bits. 2048 x 1024 passes both side limits, but its 2097152 tiles
  // exceed the total.
  if (config.xTile < 0 || config.yTile < 0 || config.xTile > MAX_TILES || config.yTile > MAX_TILES ||
      static_cast<long long>(config.xTile) * config.yTile > MAX_TILE_COUNT) {
    return pathfinding::Error{"tile counts out of range: " + std::to_string(config.xTile) + " x " +
                              std::to_string(config.yTile)};
  }
  return config;
}

std::string GridMapConfig::ToJson() const { return JsonHelper::ToJson(*this, true); }

}  // namespace tessera
