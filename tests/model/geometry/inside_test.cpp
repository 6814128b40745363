// Whether a point lies in a table: the winding number of its walls, checked on every table
// against the shapes the tables describe (worked out independently in table_shapes.h), at
// points chosen by hand and at many random ones, and whichever way the walls run.

#include "model/geometry/inside.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/tables/table_catalogue.h"
#include "table_shapes.h"

namespace {

enum Table { kSinai, kStadium, kRoundRect, kAnnular, kTriangle, kPetaloid, kNoHoles };

struct Point {
  const char* what;
  Table table;
  double x, y;
  bool inside;
};

const Point kPoints[] = {
    {"SinaiCorner", kSinai, 0.9, 0.9, true},
    {"SinaiObstacle", kSinai, 0.1, -0.1, false},
    {"SinaiBeyondTheRightSide", kSinai, 1.1, 0.2, false},
    {"SinaiBeyondTheCorner", kSinai, 1.01, 1.01, false},
    {"StadiumHalfCircle", kStadium, -0.9, 0.1, true},
    {"StadiumAboveTheTop", kStadium, 0, 0.8, false},
    {"StadiumOutsideTheHalfCircle", kStadium, 0.9, 0.5, false},
    {"RoundRectNearTheRoundedCorner", kRoundRect, 0.9, 0.9, true},
    {"RoundRectOutsideTheRoundedCorner", kRoundRect, 0.95, 0.95, false},
    {"AnnularRing", kAnnular, 0, -0.9, true},
    {"AnnularObstacle", kAnnular, 0, 0.3, false},
    {"AnnularOutside", kAnnular, 0.8, 0.8, false},
    {"TriangleMiddle", kTriangle, 0, -0.5, true},
    {"TriangleBesideTheApex", kTriangle, 0, 0.9, false},
    {"PetaloidSquareCorner", kPetaloid, 0.95, -0.95, true},
    {"PetaloidThreeQuarterDisc", kPetaloid, -0.5, 0.5, true},
    {"PetaloidOutsideTheDisc", kPetaloid, -0.8, -0.8, false},
    {"NoHolesInsideABulge", kNoHoles, 0.9, 0.9, true},
    {"NoHolesInTheWedgeBehindACorner", kNoHoles, 0.9, 0.5, false},
    {"NoHolesBetweenTwoBulgesOnTop", kNoHoles, 0.4, 0.9, false},
    {"NoHolesMiddleBulge", kNoHoles, 0, 0.95, true},
};

void PrintTo(const Point& p, std::ostream* os) {
  *os << p.what;
}

class Points : public testing::TestWithParam<Point> {};

TEST_P(Points, AreInsideOrNot) {
  const Point& p = GetParam();
  const BilliardTable& t = TableCatalogue[p.table];
  EXPECT_EQ(InsideTable(t.walls, t.wallCount, p.x, p.y), p.inside);
  // The winding number itself: 1 inside, 0 outside, also in an obstacle (1 - 1).
  EXPECT_NEAR(WindingTurns(t.walls, t.wallCount, p.x, p.y), p.inside ? 1 : 0, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(InsideTable, Points, testing::ValuesIn(kPoints),
                         [](const testing::TestParamInfo<Point>& p) {
                           return std::string(p.param.what);
                         });

// The same boundary run the other way: every wall reversed (a segment's ends swapped and its
// side turned, a counter-clockwise arc made clockwise and the other way), listed backwards.
std::vector<Wall> Reversed(const BilliardTable& table) {
  std::vector<Wall> walls;
  for (int i = table.wallCount - 1; i >= 0; --i) {
    Wall w = table.walls[i];
    if (w.kind == Segment) {
      std::swap(w.geometry[0], w.geometry[2]);
      std::swap(w.geometry[1], w.geometry[3]);
      w.side = -w.side;
    } else if (w.kind == ArcCCW || w.kind == ArcCW) {
      w.kind = w.kind == ArcCCW ? ArcCW : ArcCCW;
      std::swap(w.startAngle, w.endAngle);
    }
    walls.push_back(w);
  }
  return walls;
}

// Random points over and around every table agree with its shape wherever they are not within
// rounding of its boundary, and so do those of the walls run the other way.
TEST(InsideTable, AgreesWithTheTablesShapes) {
  std::mt19937_64 random(77);
  for (int table = 0; table < kTableCount; ++table) {
    const BilliardTable& t = TableCatalogue[table];
    const std::vector<Wall> reversed = Reversed(t);
    int inside = 0;
    int outside = 0;
    for (int n = 0; n < 4000; ++n) {
      const double x = -1.2 + 2.4 * static_cast<double>(random() >> 11) * 0x1p-53;
      const double y = -1.2 + 2.4 * static_cast<double>(random() >> 11) * 0x1p-53;
      const double signedDistance = table_shapes::Outside(table, x, y);
      if (std::fabs(signedDistance) < 1e-9) {
        continue;
      }
      const bool expected = signedDistance < 0;
      ASSERT_EQ(InsideTable(t.walls, t.wallCount, x, y), expected)
          << TableNames[table] << " " << x << " " << y;
      ASSERT_EQ(InsideTable(reversed.data(), t.wallCount, x, y), expected)
          << TableNames[table] << " reversed " << x << " " << y;
      (expected ? inside : outside)++;
    }
    EXPECT_GT(inside, 500) << TableNames[table];
    EXPECT_GT(outside, 500) << TableNames[table];
  }
}

// Walls that close nothing bound nothing, and a point that is not finite is nowhere.
TEST(InsideTable, OpenWallsAndPointsNotFinite) {
  const Wall segment{Segment, +1, {0, 0, 1, 0}, 0, 0};
  EXPECT_FALSE(InsideTable(&segment, 1, 0.5, 0.1));
  EXPECT_FALSE(InsideTable(&segment, 1, 0.5, -0.1));
  const Wall arc{ArcCCW, +1, {0, 0, 1, 1}, 0, 90};
  EXPECT_FALSE(InsideTable(&arc, 1, 0.1, 0.1));
  EXPECT_FALSE(InsideTable(nullptr, 0, 0, 0));
  const BilliardTable& sinai = TableCatalogue[kSinai];
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(InsideTable(sinai.walls, sinai.wallCount, nan, 0.5));
  EXPECT_FALSE(InsideTable(sinai.walls, sinai.wallCount, 0.5, inf));
  // Walls of unknown kind count for nothing.
  std::vector<Wall> walls(sinai.walls, sinai.walls + sinai.wallCount);
  walls.push_back({7, +1, {0, 0, 1, 1}, 0, 0});
  EXPECT_TRUE(InsideTable(walls.data(), static_cast<std::int32_t>(walls.size()), 0.5, 0.5));
}

// A whole ellipse that is no circle, and an arc of one, bound the points inside them.
TEST(InsideTable, EllipsesThatAreNoCircles) {
  const Wall ellipse{Ellipse, +1, {0, 0, 2, 1}, 0, 0};
  EXPECT_TRUE(InsideTable(&ellipse, 1, 1.9, 0));
  EXPECT_FALSE(InsideTable(&ellipse, 1, 0, 1.1));
  // The upper half of it closed by its diameter, the particle inside.
  const Wall half[] = {{ArcCCW, +1, {0, 0, 2, 1}, 0, 180}, {Segment, -1, {2, 0, -2, 0}, 0, 0}};
  EXPECT_TRUE(InsideTable(half, 2, 1.5, 0.5));
  EXPECT_FALSE(InsideTable(half, 2, 1.5, -0.5));
  EXPECT_FALSE(InsideTable(half, 2, 1.9, 0.5));
}

}  // namespace
