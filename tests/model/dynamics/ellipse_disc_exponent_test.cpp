// The exponent of discs on tables with ellipses that are no circles, where the tangent dynamics
// take the curvature of the offset curve that the centre meets, against the growth of the
// distance of two orbits started 1e-9 apart and brought back to that distance after every
// bounce, as for the catalogue's tables (tangent_test.cpp).

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "model/dynamics/lyapunov.h"
#include "model/search/bounce.h"
#include "model/tables/table_catalogue.h"
#include "tangent_support.h"

namespace {

using tangent_support::Difference;
using tangent_support::kOrbitDivisor;
using tangent_support::Perturbed;

struct ExponentCase {
  const char* name;
  std::vector<Wall> walls;
  double radius;
  ParticleState start;
};

void PrintTo(const ExponentCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<Wall> ObstacleInASquare() {
  const BilliardTable& sinai = TableCatalogue[0];
  std::vector<Wall> walls(sinai.walls, sinai.walls + 4);
  walls.push_back({Ellipse, -1, {0.1, -0.1, 0.3, 0.15}, 0, 0});
  return walls;
}

std::vector<Wall> EllipticCorners() {
  // clang-format off
  return {
      {Segment, +1, {1, -0.7, 1, 0.7},        0,   0},
      {ArcCCW,  +1, {0.7, 0.7, 0.3, 0.2},     0,  90},
      {Segment, +1, {0.7, 0.9, -0.7, 0.9},    0,   0},
      {ArcCCW,  +1, {-0.7, 0.7, 0.3, 0.2},   90, 180},
      {Segment, +1, {-1, 0.7, -1, -0.7},      0,   0},
      {ArcCCW,  +1, {-0.7, -0.7, 0.3, 0.2}, 180, 270},
      {Segment, +1, {-0.7, -0.9, 0.7, -0.9},  0,   0},
      {ArcCCW,  +1, {0.7, -0.7, 0.3, 0.2},  270, 360},
  };
  // clang-format on
}

class EllipseDiscExponent : public testing::TestWithParam<ExponentCase> {};

TEST_P(EllipseDiscExponent, EqualsTheGrowthOfNearbyOrbits) {
  const ExponentCase& c = GetParam();
  const auto count = static_cast<std::int32_t>(c.walls.size());
  constexpr double kApart = 1e-9;
  LyapunovEstimator estimate(c.walls.data(), c.radius);
  ParticleState state = c.start;
  TangentVector direction = estimate.Tangent();
  double growth = 0;
  const long bounces = 100'000 / kOrbitDivisor;
  for (long i = 0; i < bounces; ++i) {
    const ParticleState companion = Perturbed(state, direction, kApart);
    const Bounce bounce = NextBounce(c.walls.data(), count, c.radius, state);
    const Bounce companionBounce = NextBounce(c.walls.data(), count, c.radius, companion);
    ASSERT_GE(bounce.wall, 0) << "escaped at bounce " << i;
    ASSERT_EQ(companionBounce.wall, bounce.wall) << "parted at bounce " << i;
    estimate.Add(state, bounce);
    state = bounce.state;
    const TangentVector apart = Difference(state, companionBounce.state);
    const double distance = std::hypot(apart.offset, apart.turn);
    growth += std::log(distance / kApart);
    direction = {apart.offset / distance, apart.turn / distance};
  }
  ASSERT_GT(*estimate.PerBounce(), 0.05);  // chaotic: a growth far beyond its error
  EXPECT_NEAR(*estimate.PerBounce(), growth / bounces, 1e-4 * *estimate.PerBounce());
  EXPECT_NEAR(direction.offset, estimate.Tangent().offset, 1e-4);
  EXPECT_NEAR(direction.turn, estimate.Tangent().turn, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, EllipseDiscExponent,
    testing::Values(
        ExponentCase{"ObstacleInASquare", ObstacleInASquare(), 0.05, {0.6, 0.6, 0.0871, 0.0491}},
        ExponentCase{"EllipticCorners", EllipticCorners(), 0.1, {0.1, 0.2, 0.0871, 0.0491}}),
    [](const testing::TestParamInfo<ExponentCase>& c) { return std::string(c.param.name); });

}  // namespace
