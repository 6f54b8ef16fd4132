/*
 * Runs path smoothing on short polylines and compares the resulting points. The cases cover its
 * two effects, splitting segments into equal pieces and pulling inner points toward their
 * neighbours, and then inputs with nothing to smooth or an extreme length.
 */
#include "pathfinding/simple_smooth.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessera::pathfinding {
namespace {

MATCHER_P(Near, expected, "") {
  return Distance(arg, expected) < 1e-5f;
}

TEST(SimpleSmoothTest, SubdividesIntoEqualPiecesAndLeavesStraightLinesStraight) {
  std::vector<Vec3> points{{0, 0, 0}, {2.1f, 0, 0}, {2.1f, 0.5f, 0}};
  SimpleSmooth{}.Apply(points);
  // 2.1 / 0.7 -> 3 pieces, 0.5 -> 1 piece; away from the corner nothing moves.
  ASSERT_EQ(points.size(), 5u);
  EXPECT_THAT(points[0], Near(Vec3{0, 0, 0}));
  // A corner's pull spreads back one point per iteration. The corner is index 3, so two iterations
  // reach index 2 but not this point.
  EXPECT_THAT(points[1], Near(Vec3{0.7f, 0, 0}));
  EXPECT_THAT(points[4], Near(Vec3{2.1f, 0.5f, 0}));

  std::vector<Vec3> diagonal{{1, 1, 5}, {4, 5, 5}};  // length 5 -> 8 pieces
  SimpleSmooth{}.Apply(diagonal);
  ASSERT_EQ(diagonal.size(), 9u);
  for (std::size_t i = 0; i < diagonal.size(); ++i) {
    EXPECT_THAT(diagonal[i], Near(Vec3{1, 1, 5} + Vec3{3, 4, 0} * (static_cast<float>(i) / 8.0f)));
  }
}

TEST(SimpleSmoothTest, OffsetsCornersTowardTheirNeighboursKeepingTheEnds) {
  std::vector<Vec3> corner{{0, 0, 0}, {0.7f, 0, 0}, {0.7f, 0.7f, 0}};
  SimpleSmooth{}.Apply(corner);
  // Two iterations of half the way to the neighbours' midpoint (0.35, 0.35).
  ASSERT_EQ(corner.size(), 3u);
  EXPECT_THAT(corner[0], Near(Vec3{0, 0, 0}));
  // (0.7, 0) goes to (0.525, 0.175) and then to (0.4375, 0.2625).
  EXPECT_THAT(corner[1], Near(Vec3{0.4375f, 0.2625f, 0}));
  EXPECT_THAT(corner[2], Near(Vec3{0.7f, 0.7f, 0}));

  // Every point of one iteration moves from the previous iteration's places.
  std::vector<Vec3> square{{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0.5f, 0}, {0, 0.5f, 0}};
  // Sides of 0.5 are not split. Moving points in place would put square[2] at (0.125, 0.375),
  // because it would read the already moved square[1].
  SimpleSmooth{.iterations = 1, .strength = 1.0f}.Apply(square);
  EXPECT_THAT(square[1], Near(Vec3{0.25f, 0.25f, 0}));
  EXPECT_THAT(square[2], Near(Vec3{0.25f, 0.25f, 0}));
}

TEST(SimpleSmoothTest, DegenerateInputsAreLeftAlone) {
  std::vector<Vec3> none;
  SimpleSmooth{}.Apply(none);
  EXPECT_TRUE(none.empty());
  std::vector<Vec3> one{{3, 4, 5}};
  SimpleSmooth{}.Apply(one);
  EXPECT_EQ(one, (std::vector<Vec3>{{3, 4, 5}}));
  // A zero-length segment still counts as one piece, so both coinciding points stay.
  std::vector<Vec3> same{{1, 1, 0}, {1, 1, 0}};
  SimpleSmooth{}.Apply(same);
  EXPECT_EQ(same.size(), 2u);
  // Squaring 1e30 exceeds the float range, so the cap has to hold for an infinite length too.
  std::vector<Vec3> far{{0, 0, 0}, {1e30f, 0, 0}};  // piece count is capped
  SimpleSmooth{}.Apply(far);
  EXPECT_EQ(far.size(), static_cast<std::size_t>(SimpleSmooth::MAX_PIECES) + 1);
}

}  // namespace
}  // namespace tessera::pathfinding
