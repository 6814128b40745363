// A physical check of the whole search: in an ergodic billiard the mean length of the chords of a
// long orbit is pi * area / perimeter of the region that the ball's centre can reach (Santalo's
// formula). Wrong reflections, missed walls or chords cut short all move that mean away.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>

#include "model/search/bounce.h"
#include "model/tables/table_catalogue.h"

namespace {

using std::numbers::pi;

struct ErgodicCase {
  const char* name;
  int table;
  double radius;
  double area;       // of the region the centre reaches
  double perimeter;  // of its boundary, obstacles included
  ParticleState start;
};

void PrintTo(const ErgodicCase& c, std::ostream* os) {
  *os << c.name;
}

// Sinai: the square of side 2 - 2r minus the obstacle grown to 0.25 + r.
// Stadium: a rectangle 0.5 by 2R and two half discs of radius R = 0.75 - r.
ErgodicCase Sinai(double r) {
  const double side = 2 - 2 * r;
  const double obstacle = 0.25 + r;
  return {r == 0 ? "Sinai" : "SinaiDisc",
          0,
          r,
          side * side - pi * obstacle * obstacle,
          4 * side + 2 * pi * obstacle,
          {0.5, 0.5, 0.1, 0.05371}};
}

ErgodicCase Stadium(double r) {
  const double big = 0.75 - r;
  return {r == 0 ? "Stadium" : "StadiumDisc",
          1,
          r,
          0.5 * 2 * big + pi * big * big,
          2 * 0.5 + 2 * pi * big,
          {0, 0.3, 0.1, 0.05371}};
}

class ErgodicMeanFreePath : public testing::TestWithParam<ErgodicCase> {};

TEST_P(ErgodicMeanFreePath, IsPiTimesAreaOverPerimeter) {
  const ErgodicCase& c = GetParam();
  const Table& table = BuiltinTable(c.table);
  constexpr int kBounces = 2'000'000;
  ParticleState state = c.start;
  const double speed = std::hypot(state.vx, state.vy);
  double total = 0;
  for (int i = 0; i < kBounces; ++i) {
    const Bounce b = NextBounce(table, c.radius, state);
    ASSERT_GE(b.wall, 0) << "escaped at bounce " << i;
    total += b.time * speed;
    state = b.state;
  }
  const double expected = pi * c.area / c.perimeter;
  // A fixed orbit, so the figure is the same on every run; 0.5 % is several times the
  // statistical spread of two million bounces.
  EXPECT_NEAR(total / kBounces, expected, 0.005 * expected);
}

INSTANTIATE_TEST_SUITE_P(Tables, ErgodicMeanFreePath,
                         testing::Values(Sinai(0), Sinai(0.05), Stadium(0), Stadium(0.05)),
                         [](const testing::TestParamInfo<ErgodicCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
