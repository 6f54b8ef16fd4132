#pragma once
// The 2D map configuration ("Map2d/ConfigData/se_config_{mapId}.bytes"):
// one JSON object read by member name, with the map's tile counts, its four
// layers of effects and its transfer points. Units are world units (100
// pixels each); angles are degrees.
//
// Parse treats the text as outside input: malformed JSON, members of the
// wrong kind and tile counts outside 0..MAX_TILES (or more than
// MAX_TILE_COUNT tiles in all) come back as an error message.

#include <string>
#include <string_view>
#include <vector>

#include "io/json_helper.h"
#include "pathfinding/result.h"

namespace tessera {

struct GridMapVector2 {
  float x = 0;
  float y = 0;
  TESSERA_JSON_FIELDS(x, y)
};

struct GridMapVector3 {
  float x = 0;
  float y = 0;
  float z = 0;
  TESSERA_JSON_FIELDS(x, y, z)
};

// One decorative effect: its asset path, placement in its layer, and the
// visibility area that decides when it loads and shows (0 by 0: always).
struct GridMapEffectData {
  std::string name;
  GridMapVector2 pos;
  GridMapVector3 rotation;
  GridMapVector3 scale{1, 1, 1};
  float width = 0;
  float height = 0;
  float rotate = 0;  // of the visibility area about z
  GridMapVector2 offset;
  TESSERA_JSON_FIELDS(name, pos, rotation, scale, width, height, rotate, offset)
};

// A rectangle leading to another map: centre and full size.
struct GridMapTransferData {
  int idx = 0;
  GridMapVector2 pos;
  GridMapVector2 size;
  TESSERA_JSON_FIELDS(idx, pos, size)
};

struct GridMapConfig {
  static constexpr int MAX_TILES = 4096;           // per side
  static constexpr int MAX_TILE_COUNT = 1 << 20;  // in all

  std::string id;
  int xTile = 0;
  int yTile = 0;
  std::vector<GridMapEffectData> fgEffectList;
  std::vector<GridMapEffectData> bgEffectList;
  std::vector<GridMapEffectData> tfEffectList;
  std::vector<GridMapEffectData> mcEffectList;
  std::vector<GridMapTransferData> transferList;
  TESSERA_JSON_FIELDS(id, xTile, yTile, fgEffectList, bgEffectList, tfEffectList, mcEffectList, transferList)

  static pathfinding::Result<GridMapConfig> Parse(std::string_view json);
  std::string ToJson() const;
};

}  // namespace tessera
