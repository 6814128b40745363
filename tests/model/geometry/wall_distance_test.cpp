// The distance from a point to the walls: exact for segments and circles, against the tests' own
// distances; for ellipses and elliptic arcs against a dense comb of the curve's points.

#include "model/geometry/wall_distance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <span>

#include "model/tables/table_catalogue.h"
#include "wall_distance.h"

namespace {

// The least distance to a million points of the conic's angles within its span.
double CombDistance(const Wall& w, Point2 p) {
  const AngleSpan span = CounterClockwiseSpan(w);
  constexpr int kTeeth = 200'000;
  double least = std::numeric_limits<double>::infinity();
  for (int k = 0; k <= kTeeth; ++k) {
    const double a = (span.alpha + (span.beta - span.alpha) * k / kTeeth) * std::numbers::pi / 180;
    least = std::min(least, std::hypot(p.x - w.geometry[0] - w.geometry[2] * std::cos(a),
                                       p.y - w.geometry[1] - w.geometry[3] * std::sin(a)));
  }
  return least;
}

TEST(WallDistance, EveryBuiltInWallAgreesWithTheTestsOwnDistance) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> coordinate(-1.2, 1.2);
  for (int t = 0; t < kTableCount; ++t) {
    const BilliardTable& table = TableCatalogue[t];
    for (int k = 0; k < 400; ++k) {
      const double x = coordinate(random);
      const double y = coordinate(random);
      for (int i = 0; i < table.wallCount; ++i) {
        EXPECT_NEAR(DistanceToWall(table.walls[i], {x, y}),
                    wall_distance::ToWall(table.walls[i], x, y), 1e-14)
            << TableNames[t] << " wall " << i << " at " << x << ", " << y;
      }
    }
  }
}

TEST(WallDistance, EllipsesAndEllipticArcsAgreeWithADenseComb) {
  const Wall walls[] = {
      {Ellipse, 1, {0, 0, 1, 0.6}, 0, 0},         // the shipped ellipse
      {ArcCCW, 1, {0.2, -0.1, 0.5, 2}, 10, 130},  // a tall arc
      {ArcCW, -1, {0, 0, 2, 0.3}, 300, 20},       // a flat arc through angle 0
  };
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> coordinate(-2.5, 2.5);
  for (const Wall& w : walls) {
    for (int k = 0; k < 25; ++k) {
      const Point2 p{coordinate(random), coordinate(random)};
      // The comb's own error is of the second order in a tooth's arc: far below this.
      EXPECT_NEAR(DistanceToWall(w, p), CombDistance(w, p), 2e-6)
          << "kind " << w.kind << " at " << p.x << ", " << p.y;
      EXPECT_LE(DistanceToWall(w, p), CombDistance(w, p) + 1e-12);
    }
  }
}

TEST(WallDistance, ADiscIsClearUnlessItOverlapsAWall) {
  const BilliardTable& sinai = TableCatalogue[0];
  const std::span<const Wall> walls(sinai.walls, static_cast<std::size_t>(sinai.wallCount));
  struct Case {
    Point2 centre;
    double radius;
    bool clear;
  };
  const Case cases[] = {
      {{0.5, 0.5}, 0.3, true},    // clear of the sides and of the disc in the middle
      {{-1.0, 0.5}, 0.3, false},  // on the left side
      {{-0.8, 0.5}, 0.3, false},  // inside, but over the left side
      {{0.0, 0.4}, 0.2, false},   // over the disc in the middle
      {{0.0, 0.55}, 0.3, true},   // touching it: a contact is clear
      {{0.0, 0.55}, 0.3001, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DiscClearOfWalls(walls, c.centre, c.radius), c.clear)
        << c.centre.x << ", " << c.centre.y << " r " << c.radius;
  }
}

TEST(WallDistance, ADiscNearEllipsesIsClearExactlyWhenTheDistanceSaysSo) {
  // The bound that spares the search over an ellipse's angle never changes the answer.
  const Wall walls[] = {
      {Ellipse, 1, {0, 0, 1, 0.6}, 0, 0},
      {ArcCCW, -1, {0.2, -0.1, 0.15, 0.3}, 200, 340},
  };
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> coordinate(-1.1, 1.1);
  std::uniform_real_distribution<double> radius(0.0, 0.7);
  int overlaps = 0;
  for (int k = 0; k < 3000; ++k) {
    const Point2 p{coordinate(random), coordinate(random)};
    const double r = radius(random);
    const bool clear = DistanceToWalls(walls, p) >= r * (1.0 - 1e-6);
    overlaps += clear ? 0 : 1;
    EXPECT_EQ(DiscClearOfWalls(walls, p, r), clear) << p.x << ", " << p.y << " r " << r;
  }
  // Both answers came up often.
  EXPECT_GT(overlaps, 300);
  EXPECT_LT(overlaps, 2700);
}

}  // namespace
