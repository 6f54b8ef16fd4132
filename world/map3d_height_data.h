#pragma once
// The 3D map's configuration ("Map3d/{n}/map3d_config_{n}.bytes", JSON with
// `mapid`) and its terrain height table ("Map3d/{n}/map3d_height_{n}.bytes"):
// heights sampled on a regular x-z lattice from `minPos` to `maxPos` every
// `step` world units. The JSON keys `data` (outer keys: sample x, inner
// keys: sample z, values: heights as decimal text), `minPos`, `maxPos` and
// `step` (0.35 when absent). Sample coordinates are written as keys with
// exactly two decimals (SampleKey), e.g. "12.60" or "-3.15".
//
// Parse treats the text as outside input: malformed JSON, a step that is not
// a positive finite number and heights that are not numbers are errors.

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "io/json_helper.h"
#include "pathfinding/result.h"
#include "world/grid_map_config.h"

namespace tessera {

struct Map3DConfig {
  int mapid = 0;
  TESSERA_JSON_FIELDS(mapid)

  static pathfinding::Result<Map3DConfig> Parse(std::string_view json);
};

class Map3DHeightData {
 public:
  static constexpr float DEFAULT_STEP = 0.35f;

  static pathfinding::Result<Map3DHeightData> Parse(std::string_view json);

  // The height at the lattice sample nearest to (x, z) (index rounding half
  // to even); 0 outside [minPos, maxPos] or where the table has no sample.
  float GetHeight(float x, float z) const;

  // Key text of a sample coordinate: fixed point with two decimals.
  static std::string SampleKey(float coordinate);

  GridMapVector3 minPos;
  GridMapVector3 maxPos;
  float step = DEFAULT_STEP;
  // x key -> z key -> height.
  std::unordered_map<std::string, std::unordered_map<std::string, float>> data;

  // The JSON record as stored (heights as text).
  struct Record {
    std::map<std::string, std::map<std::string, std::string>> data;
    GridMapVector3 minPos;
    GridMapVector3 maxPos;
    float step = DEFAULT_STEP;
    TESSERA_JSON_FIELDS(data, minPos, maxPos, step)
  };
};

}  // namespace tessera
