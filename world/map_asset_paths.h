#pragma once
// Asset paths of the maps' files, by map number (and light set). The 2D
// map's tile (i, j) is column i from the left, row j from the bottom.

#include <string>

namespace tessera::map_paths {

// The engine's scene-template ending (see engine/bundle/scene_template.h).
inline const std::string TEMPLATE = ".prefab";

inline std::string Map2DConfig(int mapId) { return "Map2d/ConfigData/se_config_" + std::to_string(mapId) + ".bytes"; }
inline std::string Map2DNavigation(int navId) { return "Map2d/ConfigData/nav_" + std::to_string(navId) + ".bytes"; }
inline std::string Map2DTile(int mapId, int i, int j) {
  const std::string id = std::to_string(mapId);
  return "Map2d/" + id + "/tilemap_" + id + "/tile_" + id + "_" + std::to_string(i) + "_" + std::to_string(j) + ".png";
}
inline std::string Map2DTileTemplate() { return "Map2d/grid/mapgrid" + TEMPLATE; }

inline std::string Map3DFolder(int mapId) { return "Map3d/" + std::to_string(mapId) + "/"; }
inline std::string Map3DConfig(int mapId) { return Map3DFolder(mapId) + "map3d_config_" + std::to_string(mapId) + ".bytes"; }
inline std::string Map3DHeight(int mapId) { return Map3DFolder(mapId) + "map3d_height_" + std::to_string(mapId) + ".bytes"; }
inline std::string Map3DNavigation(int mapId) { return Map3DFolder(mapId) + "map3d_nav_" + std::to_string(mapId) + ".bytes"; }
inline std::string Map3DModel(int mapId) { return Map3DFolder(mapId) + "map3d_" + std::to_string(mapId) + TEMPLATE; }
inline std::string Map3DLightSet(int mapId, int lightmapId) {
  return Map3DFolder(mapId) + "lightmap_" + std::to_string(mapId) + "_" + std::to_string(lightmapId) + TEMPLATE;
}

}  // namespace tessera::map_paths
