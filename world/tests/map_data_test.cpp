/*
 * Checks the parsers of the 2D map configuration, the 3D height table and the 3D configuration on
 * JSON written in place, without any files. For each format, valid text is read and compared by
 * value, and damaged text must come back as an error instead of a half-filled result. The height
 * tests go on to look up positions, which ties together the corner, the step and the text keys
 * under which samples are stored.
 */
#include <gtest/gtest.h>

#include "world/grid_map_config.h"
#include "world/map3d_height_data.h"

namespace tessera {
namespace {

// The input leaves out scale and fgEffectList, which must take their defaults, and carries an
// unknown futureKey, which must be passed over without an error.
TEST(GridMapConfigTest, ReadsEveryMemberAndKeepsDefaultsForAbsentOnes) {
  const auto parsed = GridMapConfig::Parse(R"({
    "id": "1001", "xTile": 12, "yTile": 8,
    "bgEffectList": [{"name": "Effect/Map/water.prefab", "pos": {"x": 3.5, "y": 2},
                      "rotation": {"x": 0, "y": 0, "z": 45}, "width": 4, "height": 2,
                      "rotate": 30, "offset": {"x": 0.5, "y": -0.5}}],
    "transferList": [{"idx": 3, "pos": {"x": 10, "y": 4}, "size": {"x": 2, "y": 1}}],
    "futureKey": [1, 2, 3]
  })");
  ASSERT_TRUE(parsed) << parsed.ErrorMessage();
  const GridMapConfig& config = parsed.Value();
  EXPECT_EQ(config.id, "1001");
  EXPECT_EQ(config.xTile, 12);
  EXPECT_EQ(config.yTile, 8);
  ASSERT_EQ(config.bgEffectList.size(), 1u);
  const GridMapEffectData& effect = config.bgEffectList[0];
  EXPECT_EQ(effect.name, "Effect/Map/water.prefab");
  EXPECT_FLOAT_EQ(effect.pos.x, 3.5f);
  EXPECT_FLOAT_EQ(effect.rotation.z, 45.0f);
  EXPECT_FLOAT_EQ(effect.scale.x, 1.0f);  // absent: unit scale
  EXPECT_FLOAT_EQ(effect.rotate, 30.0f);
  EXPECT_FLOAT_EQ(effect.offset.y, -0.5f);
  EXPECT_TRUE(config.fgEffectList.empty());
  ASSERT_EQ(config.transferList.size(), 1u);
  EXPECT_EQ(config.transferList[0].idx, 3);
  EXPECT_FLOAT_EQ(config.transferList[0].size.x, 2.0f);

  // Compares the two texts, so a member that ToJson writes but Parse reads back differently shows
  // up here.
  const auto again = GridMapConfig::Parse(config.ToJson());
  ASSERT_TRUE(again);
  EXPECT_EQ(again.Value().ToJson(), config.ToJson());
}

// Covers broken syntax, a wrong top-level type, wrong member types, and sizes that are fractional,
// negative or too large. 4000 x 4000 would be 16 million tiles.
TEST(GridMapConfigTest, DamagedConfigurationsAreErrors) {
  for (const char* json : {
           "",
           "{\"xTile\": 3",
           "[1, 2]",
           "{\"xTile\": \"many\"}",
           "{\"xTile\": 2.5}",
           "{\"xTile\": -1, \"yTile\": 2}",
           "{\"xTile\": 5000, \"yTile\": 1}",
           "{\"xTile\": 4000, \"yTile\": 4000}",
           "{\"transferList\": {\"idx\": 1}}",
           "{\"bgEffectList\": [{\"pos\": [1, 2]}]}",
       }) {
    SCOPED_TRACE(json);
    const auto parsed = GridMapConfig::Parse(json);
    EXPECT_FALSE(parsed);
    EXPECT_FALSE(parsed.ErrorMessage().empty());
  }
}

// On a parse error the test is marked as failed and goes on with a default table, as ASSERT cannot
// be used in a function that returns a value.
Map3DHeightData Table(const char* json) {
  auto parsed = Map3DHeightData::Parse(json);
  EXPECT_TRUE(parsed) << parsed.ErrorMessage();
  return parsed ? std::move(parsed).Value() : Map3DHeightData{};
}

// The outer key is x and the inner one z. With step 0.35, (0.1, 0.2) is 0.29 and 0.57 steps, so
// indices 0 and 1 and height 2; swapping the two gives 3.
TEST(Map3DHeightDataTest, NearestSampleWithHalvesToEven) {
  const Map3DHeightData table = Table(R"({
    "data": {"0.00": {"0.00": "1.5", "0.35": "2"},
             "0.35": {"0.00": "3"},
             "0.70": {"0.00": "4.25", "0.70": "-1"}},
    "minPos": {"x": 0, "y": 0, "z": 0}, "maxPos": {"x": 0.7, "y": 0, "z": 0.7}
  })");
  EXPECT_FLOAT_EQ(table.step, 0.35f);  // absent: 0.35
  struct Case {
    float x, z, height;
  };
  // Limits apply to the position itself, before rounding: 0.701 and -0.001 would round to existing
  // samples but still give 0. Positions outside, missing samples and NaN all answer 0.
  const Case cases[] = {
      {0.0f, 0.0f, 1.5f},   {0.1f, 0.2f, 2.0f},  {0.2f, 0.1f, 3.0f},
      {0.525f, 0.0f, 4.25f},  // 1.5 steps: index 2
      {0.875f, 0.0f, 0.0f},   // 2.5 steps: index 2 again, but beyond maxPos
      {0.7f, 0.7f, -1.0f},    // exactly on maxPos: inside
      {0.701f, 0.7f, 0.0f},  {-0.001f, 0.0f, 0.0f},
      {0.35f, 0.35f, 0.0f},  // no such sample
      {NAN, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.z);
    EXPECT_FLOAT_EQ(table.GetHeight(c.x, c.z), c.height);
  }
}

TEST(Map3DHeightDataTest, NegativeCornerAndTwoDecimalKeys) {
  EXPECT_EQ(Map3DHeightData::SampleKey(12.6f), "12.60");
  EXPECT_EQ(Map3DHeightData::SampleKey(-3.15f), "-3.15");
  // A value that rounds to zero must lose its sign, because "-0.00" would not match the stored key
  // "0.00".
  EXPECT_EQ(Map3DHeightData::SampleKey(-0.001f), "0.00");
  const Map3DHeightData table = Table(R"({
    "data": {"-3.15": {"-1.00": "7"}, "-2.65": {"-0.50": "8"}},
    "minPos": {"x": -3.15, "y": 0, "z": -1}, "maxPos": {"x": 10, "y": 0, "z": 10}, "step": 0.5
  })");
  EXPECT_FLOAT_EQ(table.GetHeight(-3.15f, -1.0f), 7.0f);
  // Steps count from minPos, not from zero: (-2.7 + 3.15) / 0.5 = 0.9 and (-0.4 + 1) / 0.5 = 1.2
  // both round to 1, which gives the keys "-2.65" and "-0.50".
  EXPECT_FLOAT_EQ(table.GetHeight(-2.7f, -0.4f), 8.0f);
}

// Heights must be strings that hold a number a float can represent: a bare 1.5, "high" and "1e99"
// are all refused. The step must be above zero, since positions are divided by it.
TEST(Map3DHeightDataTest, DamagedTablesAreErrors) {
  for (const char* json : {
           "{\"data\": 3}",
           "{\"data\": {\"0.00\": {\"0.00\": 1.5}}}",
           "{\"data\": {\"0.00\": {\"0.00\": \"high\"}}}",
           "{\"data\": {\"0.00\": {\"0.00\": \"1e99\"}}}",
           "{\"step\": 0}",
           "{\"step\": -0.35}",
           "{\"minPos\": {\"x\": \"left\"}}",
           "not json",
       }) {
    SCOPED_TRACE(json);
    EXPECT_FALSE(Map3DHeightData::Parse(json));
  }
  EXPECT_FALSE(Map3DConfig::Parse("{\"mapid\": \"one\"}"));
  const auto config = Map3DConfig::Parse("{\"mapid\": 2001}");
  ASSERT_TRUE(config);
  EXPECT_EQ(config.Value().mapid, 2001);
}

}  // namespace
}  // namespace tessera
