// The tangent dynamics against orbits started a little apart: for one bounce off each kind of
// wall, as a point and as a disc, the tangent map equals the derivative of the bounce taken by
// central differences; along long orbits, the exponent equals the growth of the distance of two
// orbits started 1e-9 apart and brought back to that distance after every bounce.
#include "model/dynamics/tangent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "model/dynamics/lyapunov.h"
#include "model/search/bounce.h"
#include "model/tables/table_catalogue.h"
#include "runtime/exceptions.h"
#include "tangent_support.h"

namespace {

using tangent_support::Difference;
using tangent_support::kOrbitDivisor;
using tangent_support::Perturbed;

struct OneBounceCase {
  std::string name;
  std::vector<Wall> walls;
  double radius;
  ParticleState start;
  std::int32_t wall;  // the wall hit, the same for the start and its neighbours
  bool corner;
};

void PrintTo(const OneBounceCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Wall> Catalogue(int table) {
  const BilliardTable& t = TableCatalogue[table];
  return {t.walls, t.walls + t.wallCount};
}

// The square of Sinai's table about another obstacle.
std::vector<Wall> SquareAbout(const Wall& obstacle) {
  std::vector<Wall> walls = Catalogue(0);
  walls.back() = obstacle;
  return walls;
}

const Wall kEllipse{Ellipse, +1, {0.1, -0.2, 1, 0.6}, 0, 0};
const Wall kEllipseObstacle{Ellipse, -1, {0, 0, 0.3, 0.15}, 0, 0};
const Wall kUpperHalfEllipse{ArcCCW, +1, {0, 0, 1, 0.6}, 0, 180};
const Wall kRightHalfEllipseObstacle{ArcCW, -1, {0, 0, 0.4, 0.25}, 90, 270};

std::vector<OneBounceCase> OneBounceCases() {
  const ParticleState towardsObstacle{0.8, 0.6, -0.08, -0.05};
  const ParticleState inEllipse{0.2, 0, 0.07, 0.05};
  const ParticleState rightOfObstacle{1, 0.3, -0.1, -0.02};
  std::vector<OneBounceCase> cases = {
      {"Segment", Catalogue(0), 0, {0.5, 0.5, 0.1, 0.05371}, 2, false},
      {"SlantedSegment", Catalogue(4), 0, {0, -0.5, -0.0871, 0.0491}, 1, false},
      {"CircleInside", Catalogue(3), 0, {0, -0.6, 0.0871, -0.0491}, 0, false},
      {"EllipseInside", {kEllipse}, 0, inEllipse, 0, false},
      {"CircleObstacle", Catalogue(0), 0, towardsObstacle, 4, false},
      {"EllipseObstacle", SquareAbout(kEllipseObstacle), 0, towardsObstacle, 4, false},
      {"ArcCCW", Catalogue(2), 0, {0.5, 0.5, 0.06, 0.08}, 1, false},
      {"ArcCCWOfEllipse", {kUpperHalfEllipse}, 0, {0.1, 0, 0.05, 0.07}, 0, false},
      {"ArcCW", Catalogue(1), 0, {0, 0.3, 0.1, 0.05371}, 2, false},
      {"ArcCWOfEllipseObstacle", {kRightHalfEllipseObstacle}, 0, rightOfObstacle, 0, false},
      // The corner where the right side of NoHoles meets its upper right bulge.
      {"CornerDisc", Catalogue(6), 0.05, {0.5, 0.45, 0.09, 0.063}, 0, true},
  };
  // Every wall as a disc sees it: shifted, and for ellipses with semi-axes reduced (or, with a
  // negative radius, grown).
  const std::size_t points = cases.size() - 1;
  for (std::size_t i = 0; i < points; ++i) {
    for (double radius : {0.05, -0.05}) {
      OneBounceCase disc = cases[i];
      disc.name += radius > 0 ? "Disc" : "GrownDisc";
      disc.radius = radius;
      cases.push_back(disc);
    }
  }
  // Discs whose centres meet an ellipse's offset curve where its curvature k / (1 - r k) is far
  // from the ellipse's: near the least radius of curvature, b^2 / a = 0.36, and beyond it.
  cases.push_back({"EllipseNearLeastRadiusDisc", {kEllipse}, 0.3, {0.2, 0, 0.07, 0.05}, 0, false});
  cases.push_back(
      {"EllipseBeyondLeastRadiusDisc", {kEllipse}, 0.45, {0.15, -0.2, 0.07, 0.05}, 0, false});
  return cases;
}

class OneBounce : public testing::TestWithParam<OneBounceCase> {};

// Each column of the tangent map against the central difference of the bounce in that direction.
TEST_P(OneBounce, TangentMapIsTheDerivativeOfTheBounce) {
  const OneBounceCase& c = GetParam();
  const auto count = static_cast<std::int32_t>(c.walls.size());
  const Bounce bounce = NextBounce(c.walls.data(), count, c.radius, c.start);
  ASSERT_EQ(bounce.wall, c.wall);
  ASSERT_EQ(bounce.corner, c.corner);
  // Rounding of the states is about 1e-16 of 1, so differences over h = 1e-6 keep some ten
  // digits; the terms of order h^2 left by central differences are as small.
  constexpr double h = 1e-6;
  for (const TangentVector u : {TangentVector{1, 0}, TangentVector{0, 1}}) {
    const Bounce ahead = NextBounce(c.walls.data(), count, c.radius, Perturbed(c.start, u, h));
    const Bounce behind = NextBounce(c.walls.data(), count, c.radius, Perturbed(c.start, u, -h));
    ASSERT_EQ(ahead.wall, c.wall);
    ASSERT_EQ(ahead.corner, c.corner);
    ASSERT_EQ(behind.wall, c.wall);
    ASSERT_EQ(behind.corner, c.corner);
    const TangentVector up = Difference(bounce.state, ahead.state);
    const TangentVector down = Difference(bounce.state, behind.state);
    const TangentVector derivative{(up.offset - down.offset) / (2 * h),
                                   (up.turn - down.turn) / (2 * h)};
    const TangentVector carried = CarryTangent(c.walls.data(), c.radius, c.start, bounce, u);
    EXPECT_NEAR(carried.offset, derivative.offset, 1e-6 * std::max(1.0, std::fabs(carried.offset)))
        << "along (" << u.offset << ", " << u.turn << ")";
    EXPECT_NEAR(carried.turn, derivative.turn, 1e-6 * std::max(1.0, std::fabs(carried.turn)))
        << "along (" << u.offset << ", " << u.turn << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Walls, OneBounce, testing::ValuesIn(OneBounceCases()),
                         [](const testing::TestParamInfo<OneBounceCase>& param) {
                           return param.param.name;
                         });

TEST(CarryTangent, BounceThatReachedNoWallIsAFlightAlone) {
  const Wall none{0, 0, {0, 0, 0, 0}, 0, 0};  // a kind the search skips
  const ParticleState before{0, 0, 0.3, 0.4};
  const Bounce bounce = NextBounce(&none, 1, 0, before);
  ASSERT_EQ(bounce.wall, -1);
  // One unit of time at speed 0.5: the turn moves the path sideways by 0.5 * turn.
  const TangentVector carried = CarryTangent(&none, 0, before, bounce, {0.25, -2});
  EXPECT_DOUBLE_EQ(carried.offset, 0.25 + 0.5 * -2);
  EXPECT_EQ(carried.turn, -2);
}

// A path that touches Sinai's obstacle: the search takes the contact as a bounce that leaves the
// velocity as it is, but the map of a curved wall has no derivative there.
TEST(CarryTangent, TangentialContactWithACurvedWallRaises) {
  const BilliardTable& sinai = TableCatalogue[0];
  const ParticleState before{0.5, 0.25, -0.125, 0};
  const Bounce bounce = NextBounce(sinai.walls, sinai.wallCount, 0, before);
  ASSERT_EQ(bounce.wall, 4);
  ASSERT_EQ(bounce.state.vx, before.vx);
  EXPECT_THROW(CarryTangent(sinai.walls, 0, before, bounce, {1, 0}), EZeroDivide);
}

TEST(CarryTangent, OverflowRaises) {
  const BilliardTable& sinai = TableCatalogue[0];
  // A speed whose square overflows, and a path too long for its offset.
  const ParticleState fast{0, 0, 1e200, 1e200};
  const Bounce fastBounce{{1, 1, -1e200, 1e200}, 1e-200, 2, -2, 0};
  EXPECT_THROW(CarryTangent(sinai.walls, 0, fast, fastBounce, {1, 1}), EOverflow);
  const ParticleState before{0.5, 0.5, 30, 40};
  const Bounce far{{1, 0.75, -30, 40}, 1e308, 2, -2, 0};
  EXPECT_THROW(CarryTangent(sinai.walls, 0, before, far, {1, 0.5}), EOverflow);
}

struct TwoOrbitCase {
  const char* name;
  int table;
  double radius;
  ParticleState start;
  long bounces;
};

void PrintTo(const TwoOrbitCase& c, std::ostream* os) {
  *os << c.name;
}

class TwoOrbits : public testing::TestWithParam<TwoOrbitCase> {};

// The companion orbit is set 1e-9 from the orbit, along the difference of the last bounce, after
// every bounce; the logarithms of the growth of that difference are summed.
TEST_P(TwoOrbits, TangentDynamicsGivesTheGrowthOfNearbyOrbits) {
  const TwoOrbitCase& c = GetParam();
  const BilliardTable& table = TableCatalogue[c.table];
  constexpr double kApart = 1e-9;
  LyapunovEstimator estimate(table.walls, c.radius);
  ParticleState state = c.start;
  TangentVector direction = estimate.Tangent();
  double growth = 0;
  const long bounces = c.bounces / kOrbitDivisor;
  for (long i = 0; i < bounces; ++i) {
    const ParticleState companion = Perturbed(state, direction, kApart);
    const Bounce bounce = NextBounce(table.walls, table.wallCount, c.radius, state);
    const Bounce companionBounce = NextBounce(table.walls, table.wallCount, c.radius, companion);
    ASSERT_GE(bounce.wall, 0) << "escaped at bounce " << i;
    estimate.Add(state, bounce);
    state = bounce.state;
    const TangentVector apart = Difference(state, companionBounce.state);
    const double distance = std::hypot(apart.offset, apart.turn);
    growth += std::log(distance / kApart);
    direction = {apart.offset / distance, apart.turn / distance};
  }
  // The two follow the same orbit: they differ only by the rounding of 1e-9 differences and by
  // the terms of second order in them, far less than the statistical error of either.
  EXPECT_NEAR(*estimate.PerBounce(), growth / bounces, 1e-4 * *estimate.PerBounce());
  EXPECT_NEAR(direction.offset, estimate.Tangent().offset, 1e-4);
  EXPECT_NEAR(direction.turn, estimate.Tangent().turn, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TwoOrbits,
    testing::Values(TwoOrbitCase{"Sinai", 0, 0, {0.5, 0.5, 0.1, 0.05371}, 1'000'000},
                    TwoOrbitCase{"SinaiDisc", 0, 0.05, {0.5, 0.5, 0.1, 0.05371}, 1'000'000},
                    TwoOrbitCase{"Stadium", 1, 0, {0, 0.3, 0.1, 0.05371}, 1'000'000},
                    TwoOrbitCase{"StadiumDisc", 1, 0.05, {0, 0.3, 0.1, 0.05371}, 1'000'000},
                    // One bounce in ten meets a corner.
                    TwoOrbitCase{"NoHolesDisc", 6, 0.05, {0.1, 0.2, 0.0871, 0.0491}, 200'000}),
    [](const testing::TestParamInfo<TwoOrbitCase>& param) {
      return std::string(param.param.name);
    });

}  // namespace
