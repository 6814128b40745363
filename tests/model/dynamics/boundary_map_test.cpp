// The boundary map's coordinates: hand-worked bounces on every kind of wall, the way back from a
// boundary point to the state, the running sum of the walls' lengths, and two physical checks:
// the bounce map keeps the area ds d(sin phi), and a long chaotic orbit spreads its points with
// the invariant density.
#include "model/dynamics/boundary_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <vector>

#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"

namespace {

using std::numbers::pi;
constexpr double kEps = std::numeric_limits<double>::epsilon();
const double kHalfRoot2 = std::sqrt(0.5);

// A whole ellipse of semi-axes 2 and 1, the particle inside.
const Table& EllipseTable() {
  static const Table table = Table::Build("Ellipse", {{Ellipse, +1, {0, 0, 2, 1}, 0, 0}});
  return table;
}

const Table& TableOf(int index) {
  return index < 0 ? EllipseTable() : BuiltinTable(index);
}

// A bounce whose contact point, normal and outgoing direction are known: the expected s and
// sin phi are worked out from the figure, not from the walls' code.
struct HandCase {
  const char* name;
  int table;  // a catalogue index, or -1 for the ellipse above
  double radius;
  ParticleState from;
  int wall;
  bool corner;
  double s;
  double sinPhi;
};

void PrintTo(const HandCase& c, std::ostream* os) {
  *os << c.name;
}

const double c = kHalfRoot2;

const HandCase kHandCases[] = {
    // Sinai: walls 0..3 the sides of the square (each 2 long), wall 4 the obstacle of radius
    // 0.25. A point from (0.5, 0.5) along (3, 4) meets the top (wall 1, from (-1, 1)) at
    // x = 0.875 and leaves along (0.6, -0.8), counter-clockwise from the normal (0, -1).
    {"Segment", 0, 0.0, {0.5, 0.5, 3, 4}, 1, false, 2 + 1.875, 0.6},
    // A disc of radius 0.1: its centre stops at y = 0.9, x = 0.8; the contact is above it.
    {"SegmentDisc", 0, 0.1, {0.5, 0.5, 3, 4}, 1, false, 2 + 1.8, 0.6},
    // The obstacle met at angle 90 degrees, a quarter turn along it from angle 0, leaving along
    // (1, 1) clockwise from the normal (0, 1).
    {"Circle", 0, 0.0, {-0.5, 0.75, 1, -1}, 4, false, 8 + 0.25 * pi / 2, -c},
    // The disc's centre meets the obstacle grown to 0.35 at (0, 0.35); the contact is the same
    // point of the wall.
    {"CircleDisc", 0, 0.1, {-0.5, 0.85, 1, -1}, 4, false, 8 + 0.25 * pi / 2, -c},
    // The ellipse x^2/4 + y^2 = 1 met at (0, 1) from (-1, 0) along (1, 1): a quarter of its
    // perimeter, 2 E(3/4) by the complete elliptic integral.
    {"Ellipse", -1, 0.0, {-1, 0, 1, 1}, 0, false, 2.4221120551369190496, c},
    // RoundRect: wall 0 the right side (1.4 long), wall 1 the counter-clockwise quarter of radius
    // 0.3 about (0.7, 0.7), met at 45 degrees moving along +x, leaving along -y.
    {"ArcCCW", 2, 0.0, {0.7 + 0.3 * c - 0.5, 0.7 + 0.3 * c, 1, 0}, 1, false, 1.4 + 0.3 * pi / 4, c},
    // Stadium: wall 0 the left half circle of radius 0.75 about (-0.25, 0), clockwise from 270
    // degrees, met at 180 degrees after a quarter turn.
    {"ArcCW", 1, 0.0, {-0.5, 0.5, -1, -1}, 0, false, 0.75 * pi / 2, -c},
    // Stadium: wall 2 the right half circle, clockwise from 90 degrees through 0 to 270, met at
    // -45 degrees after 135 degrees; walls 0 and 1 are 0.75 pi and 0.5 long.
    {"ArcCWThroughZero",
     1,
     0.0,
     {0.25 + 0.75 * c - 0.3, -0.75 * c, 1, 0},
     2,
     false,
     0.75 * pi + 0.5 + 0.75 * (3 * pi / 4),
     -c},
    // NoHoles: wall 1 the bulge of radius 0.2 about (0.8, 0.8), counter-clockwise from 270
    // degrees through 0 to 180, met at 45 degrees after 135; wall 0 is 1.2 long.
    {"ArcCCWThroughZero",
     6,
     0.0,
     {0.7, 0.8 + 0.2 * c, 1, 0},
     1,
     false,
     1.2 + 0.2 * (3 * pi / 4),
     c},
    // NoHoles with a disc of radius 0.05 at y = 0.62: it passes the end of the shifted right side
    // and the shrunk bulge and meets the corner (0.8, 0.6) where wall 0 ends. The normal from the
    // corner to the centre is (-sqrt(0.84), 0.4); sin phi of the outgoing velocity is that of the
    // incoming (1, 0) along the tangent (-0.4, -sqrt(0.84)).
    {"Corner", 6, 0.05, {0.7, 0.62, 1, 0}, 0, true, 1.2, -0.4},
};

class HandWorked : public testing::TestWithParam<HandCase> {};

TEST_P(HandWorked, BounceGivesItsBoundaryPointAndThePointGivesTheState) {
  const HandCase& h = GetParam();
  const Table& table = TableOf(h.table);
  const BoundaryMap map(table);
  const Bounce b = NextBounce(table, h.radius, h.from);
  ASSERT_EQ(b.wall, h.wall);
  ASSERT_EQ(b.corner, h.corner);
  const std::optional<BoundaryPoint> p = map.Of(h.radius, b);
  ASSERT_TRUE(p.has_value());
  EXPECT_NEAR(p->s, h.s, 4 * kEps * map.Length());
  EXPECT_NEAR(p->sinPhi, h.sinPhi, 4 * kEps);

  if (h.corner) {
    // A corner has no normal of its own: the way back gives the wall starting there instead.
    EXPECT_EQ(p->s, map.Intervals()[static_cast<std::size_t>(h.wall) + 1]);
    return;
  }
  const double speed = std::hypot(b.state.vx, b.state.vy);
  const ParticleState back = map.StateAt(*p, h.radius, speed);
  const double scale = 1.0 + std::max(std::fabs(b.state.x), std::fabs(b.state.y));
  EXPECT_NEAR(back.x, b.state.x, 8 * kEps * scale);
  EXPECT_NEAR(back.y, b.state.y, 8 * kEps * scale);
  EXPECT_NEAR(back.vx, b.state.vx, 8 * kEps * speed);
  EXPECT_NEAR(back.vy, b.state.vy, 8 * kEps * speed);
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfWall, HandWorked, testing::ValuesIn(kHandCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(BoundaryMap, ABounceThatReachesNoWallHasNoPoint) {
  const BoundaryMap map(BuiltinTable(0));
  Bounce escaped{{2, 2, 1, 0}, 1.0, -1, 0.0, 0.0};
  EXPECT_FALSE(map.Of(0.0, escaped).has_value());
}

// A wall's length worked out by hand: a segment's by Pythagoras, an arc's as radius times its
// sweep in its own direction, a whole circle's as 2 pi r.
double HandLength(const Wall& w) {
  const double* g = w.geometry;
  switch (w.kind) {
    case Segment:
      return std::hypot(g[2] - g[0], g[3] - g[1]);
    case Ellipse:
      return 2 * pi * g[2];
    case ArcCCW:
      return g[2] * std::fmod(w.endAngle - w.startAngle + 360, 360) * pi / 180;
    default:
      return g[2] * std::fmod(w.startAngle - w.endAngle + 360, 360) * pi / 180;
  }
}

// A bounce at the very first end of wall i gives the lengths of the walls before it; the last
// interval ends at L, the sum of all, and each point of a wall's interval lies on that wall.
TEST(BoundaryMap, AHitAtTheStartOfAWallGivesTheLengthsOfTheWallsBefore) {
  for (int t = 0; t < 7; ++t) {
    const Table& table = BuiltinTable(t);
    const BoundaryMap map(table);
    const std::span<const Wall> walls = table.Walls();
    ASSERT_EQ(map.Intervals().size(), walls.size() + 1);
    double before = 0.0;
    for (std::size_t i = 0; i < walls.size(); ++i) {
      SCOPED_TRACE(testing::Message() << TableNames[t] << " wall " << i);
      const Point2 start = WallStart(walls[i]);
      const Point2 n = WallUnitNormalAt(walls[i], 0.0);
      const Bounce atStart{
          {start.x, start.y, n.x, n.y}, 0.0, static_cast<std::int32_t>(i), n.x, n.y};
      const std::optional<BoundaryPoint> p = map.Of(0.0, atStart);
      ASSERT_TRUE(p.has_value());
      EXPECT_NEAR(p->s, before, 4 * kEps * map.Length());
      EXPECT_NEAR(p->sinPhi, 0.0, 4 * kEps);
      EXPECT_EQ(map.Intervals()[i], p->s);
      const double middle = before + HandLength(walls[i]) / 2;
      EXPECT_EQ(map.WallAt(middle), static_cast<int>(i));
      before += HandLength(walls[i]);
    }
    EXPECT_NEAR(map.Length(), before, 4 * kEps * before);
  }
  // Sinai: four sides of 2 and the obstacle's 2 pi / 4.
  EXPECT_NEAR(BoundaryMap(BuiltinTable(0)).Length(), 8 + pi / 2, 16 * kEps);
}

// Boundary points spread over every wall of every table, leaving in every direction but the
// grazing ones, come back from their states: the two directions are inverse to each other.
TEST(BoundaryMap, StatesOfBoundaryPointsGiveThePointsBack) {
  const double sines[] = {-0.95, -0.5, -0.125, 0.0, 0.3, 0.75, 0.99};
  for (int t = -1; t < 7; ++t) {
    const Table& table = TableOf(t);
    const BoundaryMap map(table);
    for (std::size_t i = 0; i < table.Walls().size(); ++i) {
      const Wall& wall = table.Walls()[i];
      const double length = map.Intervals()[i + 1] - map.Intervals()[i];
      for (double fraction : {0.01, 0.3, 0.5, 0.77, 0.99}) {
        for (double sinPhi : sines) {
          const BoundaryPoint p{map.Intervals()[i] + fraction * length, sinPhi};
          const ParticleState state = map.StateAt(p, 0.0, 2.5);
          // The normal where the point lies, at the arc length that s gives along the wall.
          const Point2 n = WallUnitNormalAt(wall, p.s - map.Intervals()[i]);
          const Bounce b{state, 0.0, static_cast<std::int32_t>(i), n.x, n.y};
          const std::optional<BoundaryPoint> back = map.Of(0.0, b);
          ASSERT_TRUE(back.has_value());
          EXPECT_NEAR(back->s, p.s, 16 * kEps * map.Length()) << t << " " << i;
          EXPECT_NEAR(back->sinPhi, p.sinPhi, 8 * kEps) << t << " " << i;
          EXPECT_NEAR(std::hypot(state.vx, state.vy), 2.5, 8 * kEps);
          // Leaving: the velocity points to the particle's side.
          EXPECT_GE(state.vx * n.x + state.vy * n.y, 0.0);
        }
      }
    }
  }
}

TEST(BoundaryMap, TheWayBackKeepsItsArgumentsInRange) {
  const BoundaryMap map(BuiltinTable(0));
  const ParticleState below = map.StateAt({-1.0, -3.0}, 0.0, 1.0);
  EXPECT_EQ(below.x, -1.0);  // the first end of the first wall, grazing along it
  EXPECT_EQ(below.y, -1.0);
  EXPECT_NEAR(below.vx, 0.0, kEps);
  EXPECT_NEAR(below.vy, -1.0, kEps);
  const ParticleState beyond = map.StateAt({100.0, 0.0}, 0.0, 1.0);
  EXPECT_NEAR(beyond.x, 0.25, 4 * kEps);  // the obstacle's end: angle 360
  EXPECT_NEAR(beyond.y, 0.0, 4 * kEps);
}

TEST(BoundaryMap, NearestBoundaryPointWithinReach) {
  const BoundaryMap map(BuiltinTable(0));
  // Just inside the top side, 0.5 from its first end (-1, 1).
  const std::optional<double> top = map.NearestS({-0.5, 0.99}, 0.02);
  ASSERT_TRUE(top.has_value());
  EXPECT_NEAR(*top, 2.5, 1e-12);
  // Near the obstacle at angle 180 degrees: half its perimeter.
  const std::optional<double> disc = map.NearestS({-0.26, 0.0}, 0.02);
  ASSERT_TRUE(disc.has_value());
  EXPECT_NEAR(*disc, 8 + 0.25 * pi, 1e-12);
  // Beside the end of a side, the side's end.
  const std::optional<double> corner = map.NearestS({1.005, 1.005}, 0.02);
  ASSERT_TRUE(corner.has_value());
  EXPECT_NEAR(std::fmod(*corner, 2.0), 0.0, 1e-12);
  EXPECT_FALSE(map.NearestS({0.5, 0.5}, 0.02).has_value());
}

// The bounce map in these coordinates keeps area: its Jacobian determinant is 1 everywhere it
// is smooth. A wrong sign, scale or origin of either coordinate on some wall breaks it.
TEST(BoundaryMap, TheBounceMapKeepsTheAreaDsDSinPhi) {
  struct Mapped {
    BoundaryPoint p;
    int from;
    int to;
  };
  for (int t : {-1, 0, 1, 2, 5}) {
    const Table& table = TableOf(t);
    const BoundaryMap map(table);
    const auto step = [&](double s, double sinPhi) {
      const BoundaryPoint p{s, sinPhi};
      const Bounce b = NextBounce(table, 0.0, map.StateAt(p, 0.0, 1.0));
      const std::optional<BoundaryPoint> q = map.Of(0.0, b);
      return Mapped{q.value_or(BoundaryPoint{0, 0}), map.WallAt(s), q ? b.wall : -1};
    };
    int smooth = 0;
    for (double u : {0.13, 0.37, 0.61, 0.89}) {
      for (double sinPhi : {-0.7, -0.2, 0.3, 0.8}) {
        const double s = u * map.Length();
        constexpr double h = 1e-6;
        const Mapped ps = step(s + h, sinPhi), ms = step(s - h, sinPhi);
        const Mapped pv = step(s, sinPhi + h), mv = step(s, sinPhi - h);
        // Only where all four neighbours leave from and reach the same walls.
        if (ps.to < 0 || ps.to != ms.to || ps.to != pv.to || ps.to != mv.to || ps.from != ms.from) {
          continue;
        }
        const double dsds = (ps.p.s - ms.p.s) / (2 * h);
        const double dvds = (ps.p.sinPhi - ms.p.sinPhi) / (2 * h);
        const double dsdv = (pv.p.s - mv.p.s) / (2 * h);
        const double dvdv = (pv.p.sinPhi - mv.p.sinPhi) / (2 * h);
        EXPECT_NEAR(dsds * dvdv - dsdv * dvds, 1.0, 1e-4) << t << " " << u << " " << sinPhi;
        ++smooth;
      }
    }
    EXPECT_GE(smooth, 8) << t;
  }
}

// Under the invariant measure ds d(sin phi) / 2L of a chaotic table, sin phi is uniform on
// -1..1 (so the mean of |sin phi| is 1/2) and a wall gets a share of the bounces equal to its
// share of the length that the disc's centre runs along. For a disc that is the boundary moved
// in by the radius: Sinai's sides 2 - 2r long, its obstacle 2 pi (0.25 + r).
struct ErgodicCase {
  const char* name;
  int table;
  double radius;
  ParticleState start;
  std::vector<double> centreLengths;  // per wall
};

void PrintTo(const ErgodicCase& e, std::ostream* os) {
  *os << e.name;
}

class InvariantDensity : public testing::TestWithParam<ErgodicCase> {};

TEST_P(InvariantDensity, IsUniformInSAndSinPhi) {
  const ErgodicCase& e = GetParam();
  const Table& table = BuiltinTable(e.table);
  const BoundaryMap map(table);
  // A million: Sinai's and Stadium's bouncing-ball orbits hold an orbit for long stretches, and
  // the shares come within 2 % only after some hundred thousand bounces.
  constexpr int kBounces = 1'000'000;
  constexpr int kBins = 8;
  std::array<int, kBins> sines{};
  std::vector<int> perWall(table.Walls().size());
  double absSum = 0.0;
  ParticleState state = e.start;
  for (int k = 0; k < kBounces; ++k) {
    const Bounce b = NextBounce(table, e.radius, state);
    ASSERT_GE(b.wall, 0) << "escaped at bounce " << k;
    const BoundaryPoint p = map.Of(e.radius, b).value();
    ASSERT_EQ(map.WallAt(p.s), b.wall);
    absSum += std::fabs(p.sinPhi);
    sines[std::min(kBins - 1, static_cast<int>((p.sinPhi + 1) / 2 * kBins))]++;
    ++perWall[static_cast<std::size_t>(b.wall)];
    state = b.state;
  }
  EXPECT_NEAR(absSum / kBounces, 0.5, 0.01);
  for (int bin = 0; bin < kBins; ++bin) {
    EXPECT_NEAR(sines[static_cast<std::size_t>(bin)] / double(kBounces), 1.0 / kBins, 0.03 / kBins)
        << "sin phi bin " << bin;
  }
  double total = 0.0;
  for (double length : e.centreLengths) {
    total += length;
  }
  for (std::size_t i = 0; i < perWall.size(); ++i) {
    const double share = e.centreLengths[i] / total;
    EXPECT_NEAR(perWall[i] / double(kBounces), share, 0.03 * share) << "wall " << i;
  }
}

ErgodicCase SinaiCase(double r) {
  const double side = 2 - 2 * r;
  return {r == 0 ? "Sinai" : "SinaiDisc",
          0,
          r,
          {0.5, 0.5, 0.1, 0.05371},
          {side, side, side, side, 2 * pi * (0.25 + r)}};
}

INSTANTIATE_TEST_SUITE_P(
    Chaotic, InvariantDensity,
    testing::Values(
        SinaiCase(0.0), SinaiCase(0.1),
        // Stadium: two half circles of radius 0.75 and two segments of 0.5.
        ErgodicCase{"Stadium", 1, 0.0, {0, 0.3, 0.1, 0.05371}, {0.75 * pi, 0.5, 0.75 * pi, 0.5}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
