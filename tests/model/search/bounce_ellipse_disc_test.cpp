// Orbits of discs on tables with ellipses that are no circles, checked after every bounce against
// a brute-force minimisation of the distance from the walls (tests/support/ellipse_distance.h):
// the centre lies at distance r from the wall it met and no nearer any wall, on the whole chord
// that led there; the window's inside test and outside warning agree; the boundary map names the
// foot of the contact and gives the state back. On the shipped ellipse at radii up to beyond
// b^2 / a, an elliptic obstacle in a square and tables with elliptic arcs. Also the issue's
// reproduction, time reversal of printed states, and the lanes leaving such tables to the scalar
// search.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ellipse_distance.h"
#include "model/dynamics/boundary_map.h"
#include "model/geometry/inside.h"
#include "model/geometry/wall_distance.h"
#include "model/search/bounce.h"
#include "model/search/bounce_lanes.h"
#include "model/tables/shipped_tables.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"
#include "model/tables/table_choice.h"
#include "runtime/round_trip_text.h"

namespace {

const Table& ShippedEllipse() {
  static const Table table = TableOf(ShippedTable(1));
  return table;
}

// Sinai's square about an elliptic obstacle.
Table EllipseInASquare() {
  const BilliardTable& sinai = TableCatalogue[0];
  std::vector<Wall> walls(sinai.walls, sinai.walls + 4);
  walls.push_back({Ellipse, -1, {0.1, -0.1, 0.3, 0.15}, 0, 0});
  return Table::Build("ellipse in a square", walls);
}

// RoundRect's corners made quarters of ellipses of semi-axes 0.3 and 0.2, each side running
// tangentially into them.
Table EllipticCorners() {
  // clang-format off
  return Table::Build("elliptic corners", {
      {Segment, +1, {1, -0.7, 1, 0.7},        0,   0},
      {ArcCCW,  +1, {0.7, 0.7, 0.3, 0.2},     0,  90},
      {Segment, +1, {0.7, 0.9, -0.7, 0.9},    0,   0},
      {ArcCCW,  +1, {-0.7, 0.7, 0.3, 0.2},   90, 180},
      {Segment, +1, {-1, 0.7, -1, -0.7},      0,   0},
      {ArcCCW,  +1, {-0.7, -0.7, 0.3, 0.2}, 180, 270},
      {Segment, +1, {-0.7, -0.9, 0.7, -0.9},  0,   0},
      {ArcCCW,  +1, {0.7, -0.7, 0.3, 0.2},  270, 360},
  });
  // clang-format on
}

// The upper half of the shipped ellipse, run clockwise, closed by its major axis: corners
// pointing out of the table at both ends.
Table HalfEllipse() {
  return Table::Build("half ellipse",
                      {{ArcCW, +1, {0, 0, 1, 0.6}, 180, 0}, {Segment, +1, {-1, 0, 1, 0}, 0, 0}});
}

struct OrbitCase {
  std::string name;
  Table table;
  double radius;
  ParticleState start;
};

void PrintTo(const OrbitCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<OrbitCase> OrbitCases() {
  std::vector<OrbitCase> cases;
  // Below, near and beyond the least radius of curvature, 0.36.
  for (const double r : {0.05, 0.2, 0.35, 0.45}) {
    cases.push_back({"Ellipse" + std::to_string(static_cast<int>(r * 100)),
                     ShippedEllipse(),
                     r,
                     {0.05, 0.02, 0.0871, 0.0491}});
  }
  for (const double r : {0.05, 0.1}) {
    cases.push_back({"Obstacle" + std::to_string(static_cast<int>(r * 100)),
                     EllipseInASquare(),
                     r,
                     {0.6, 0.6, 0.0871, 0.0491}});
    cases.push_back({"EllipticCorners" + std::to_string(static_cast<int>(r * 100)),
                     EllipticCorners(),
                     r,
                     {0.1, 0.2, 0.0871, 0.0491}});
  }
  for (const double r : {0.05, 0.2}) {
    cases.push_back({"HalfEllipse" + std::to_string(static_cast<int>(r * 100)),
                     HalfEllipse(),
                     r,
                     {0.1, 0.3, 0.0871, 0.0491}});
  }
  return cases;
}

class EllipseDiscOrbits : public testing::TestWithParam<OrbitCase> {};

TEST_P(EllipseDiscOrbits, TheDiscTouchesTheWallAndNeverCrossesOne) {
  const OrbitCase& c = GetParam();
  const std::span<const Wall> walls = c.table.Walls();
  const auto count = static_cast<std::int32_t>(walls.size());
  const BoundaryMap map(c.table);
  const double r = c.radius;
  ASSERT_GE(ellipse_distance::ToWalls(walls, c.start.x, c.start.y), r + 0.01);
  ParticleState s = c.start;
  int onEllipses = 0;
  for (int n = 0; n < 150; ++n) {
    SCOPED_TRACE("bounce " + std::to_string(n) + " from " + numbers::FormatRoundTripReal(s.x) +
                 ", " + numbers::FormatRoundTripReal(s.y) + ", " +
                 numbers::FormatRoundTripReal(s.vx) + ", " + numbers::FormatRoundTripReal(s.vy));
    const Bounce b = NextBounce(c.table, r, s);
    ASSERT_GE(b.wall, 0);
    // The bare walls' search gives the table's to the bit.
    const Bounce bare = NextBounce(walls.data(), count, r, s);
    EXPECT_EQ(bare.state, b.state);
    const double x = b.state.x;
    const double y = b.state.y;
    const Wall& hit = walls[static_cast<std::size_t>(b.wall)];
    if (!b.corner) {
      EXPECT_NEAR(ellipse_distance::ToWall(hit, x, y).distance, r, 1e-12);
      onEllipses += hit.kind != Segment && hit.geometry[2] != hit.geometry[3];
    }
    // No point of the chord nearer a wall than r.
    for (int k = 1; k <= 8; ++k) {
      const double t = b.time * k / 8;
      EXPECT_GE(ellipse_distance::ToWalls(walls, s.x + s.vx * t, s.y + s.vy * t), r - 1e-12)
          << "at " << k << " / 8 of the chord";
    }
    // The window shows the particle inside, with no warning.
    EXPECT_TRUE(InsideTable(walls.data(), count, x, y));
    EXPECT_TRUE(DiscClearOfWalls(walls, {x, y}, r));
    // The boundary point lies at the foot, r from the centre, and gives the state back.
    if (!b.corner) {
      const std::optional<BoundaryPoint> point = map.Of(r, b);
      ASSERT_TRUE(point);
      const double along = point->s - map.Intervals()[static_cast<std::size_t>(b.wall)];
      const Point2 foot = WallPointAt(hit, along);
      EXPECT_NEAR(std::hypot(foot.x - x, foot.y - y), r, 1e-10);
      const ParticleState back = map.StateAt(*point, r, std::hypot(b.state.vx, b.state.vy));
      EXPECT_NEAR(back.x, x, 1e-10);
      EXPECT_NEAR(back.y, y, 1e-10);
      EXPECT_NEAR(back.vx, b.state.vx, 1e-10);
      EXPECT_NEAR(back.vy, b.state.vy, 1e-10);
    }
    if (testing::Test::HasFailure()) {
      return;  // one bounce is enough to see the fault
    }
    s = b.state;
  }
  EXPECT_GE(onEllipses, 10);
}

INSTANTIATE_TEST_SUITE_P(Tables, EllipseDiscOrbits, testing::ValuesIn(OrbitCases()),
                         [](const testing::TestParamInfo<OrbitCase>& c) { return c.param.name; });

// The reproduction: inside an ellipse of semi-axes 1 and 2, a disc of radius 0.9 from the
// centre, nearly up the major axis. It cannot reach that axis's end (b^2 / a = 0.5 < 0.9), and
// stops where it touches the ellipse at two points, 0.9 from both.
TEST(EllipseDiscReproduction, TheFirstBounceIsAtTheRadiusFromTheWall) {
  const Table table = Table::Build("1 x 2", {{Ellipse, +1, {0, 0, 1, 2}, 0, 0}});
  const Bounce b = NextBounce(table, 0.9, {0, 0, 0.01, 1});
  ASSERT_EQ(b.wall, 0);
  EXPECT_NEAR(ellipse_distance::ToWall(table.Walls()[0], b.state.x, b.state.y).distance, 0.9,
              1e-12);
  EXPECT_LT(b.state.y, 0.76);  // short of 2 - 0.9 = 1.1, at sqrt(3 * 0.19) = 0.755 on the axis
}

// A state printed with every digit and read back, its velocity reversed, retraces the orbit: the
// first search meets at once the wall the disc touches, and the next ones bring it back to where
// it started, moving the other way.
TEST(EllipseDiscReversal, APrintedStateReversedRetracesItsOrbit) {
  struct Run {
    const char* name;
    Table table;
    double radius;
    ParticleState start;
    int bounces;
  };
  const Run runs[] = {{"ellipse", ShippedEllipse(), 0.2, {0.05, 0.02, 0.0871, 0.0491}, 40},
                      {"cusps", ShippedEllipse(), 0.45, {0.05, 0.02, 0.0871, 0.0491}, 30},
                      {"corners", EllipticCorners(), 0.1, {0.1, 0.2, 0.0871, 0.0491}, 12}};
  const auto printed = [](double v) {
    double back = 0;
    EXPECT_EQ(numbers::ParseRoundTripReal(numbers::FormatRoundTripReal(v), back),
              numbers::ParseStatus::kOk);
    return back;
  };
  for (const Run& run : runs) {
    ParticleState s = run.start;
    for (int n = 0; n < run.bounces; ++n) {
      s = NextBounce(run.table, run.radius, s).state;
    }
    ParticleState back{printed(s.x), printed(s.y), -printed(s.vx), -printed(s.vy)};
    const Bounce first = NextBounce(run.table, run.radius, back);
    EXPECT_LE(first.time, 1e-12) << run.name;
    back = first.state;
    for (int n = 1; n < run.bounces; ++n) {
      const Bounce b = NextBounce(run.table, run.radius, back);
      ASSERT_GE(b.wall, 0) << run.name;
      back = b.state;
    }
    // At the first bounce's point, moving back along the start's velocity.
    const Bounce firstForward = NextBounce(run.table, run.radius, run.start);
    const ParticleState expected{firstForward.state.x, firstForward.state.y, -run.start.vx,
                                 -run.start.vy};
    EXPECT_NEAR(back.x, expected.x, 1e-7) << run.name;
    EXPECT_NEAR(back.y, expected.y, 1e-7) << run.name;
    EXPECT_NEAR(back.vx, expected.vx, 1e-7) << run.name;
    EXPECT_NEAR(back.vy, expected.vy, 1e-7) << run.name;
  }
}

// The lanes search a table with an ellipse that is no circle for a point, and leave it to the
// scalar search for a disc.
TEST(EllipseDiscLanes, ATrueEllipseWithADiscIsLeftToTheScalarSearch) {
  EXPECT_TRUE(bounce_lanes::LaneTable(ShippedEllipse(), 0.0).Usable());
  EXPECT_FALSE(bounce_lanes::LaneTable(ShippedEllipse(), 0.05).Usable());
  EXPECT_FALSE(bounce_lanes::LaneTable(EllipseInASquare(), 0.05).Usable());
  // Circles keep the lanes at any radius.
  EXPECT_TRUE(bounce_lanes::LaneTable(BuiltinTable(0), 0.05).Usable());
}

}  // namespace
