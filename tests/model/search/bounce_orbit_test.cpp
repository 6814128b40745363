// Properties of long orbits from random starts inside every table, for a point and for discs:
// the speed is kept, every chord ends on the wall that was hit, the velocity leaves towards the
// particle's side, and the particle stays inside. The geometry here is worked out from the walls
// and the tables' shapes independently of the search.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <string>

#include "model/geometry/corners.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"
#include "model/tables/table_catalogue.h"
#include "table_shapes.h"

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
// How far a bounce point may lie off the curve that the ball's centre meets, from rounding: a
// few units in the last place of the coordinates and of the chord. A circle of radius R about c
// is met through the quadratic's constant term |p - c|^2 - R^2, which holds R^2 to a few ulps of
// |p - c|^2, that is R to a few ulps of |p - c|^2 / R.
constexpr double kUlps = 8 * kEpsilon;

using table_shapes::DistanceToSegment;
using table_shapes::Length;
using table_shapes::Outside;

// Whether the angle t (degrees) lies on the arc running counter-clockwise from a to b.
bool OnArc(double t, double a, double b) {
  const double span = std::fmod(std::fmod(b - a, 360.0) + 360.0, 360.0);
  const double at = std::fmod(std::fmod(t - a, 360.0) + 360.0, 360.0);
  return at <= span || span == 0.0;
}

// The curve that the ball's centre meets on a wall: the segment shifted by r towards the
// particle's side, or the circle (every catalogue ellipse is one) of radius reduced by side r.
struct Curve {
  const Wall& wall;
  double r;

  bool IsSegment() const { return wall.kind == Segment; }
  double Radius() const { return wall.geometry[2] - wall.side * r; }

  void Shift(double& ox, double& oy) const {
    const double* g = wall.geometry;
    const double nx = -wall.side * (g[3] - g[1]);
    const double ny = wall.side * (g[2] - g[0]);
    ox = r * nx / Length(nx, ny);
    oy = r * ny / Length(nx, ny);
  }

  double Distance(double px, double py) const {
    const double* g = wall.geometry;
    if (IsSegment()) {
      double ox, oy;
      Shift(ox, oy);
      return DistanceToSegment(px, py, g[0] + ox, g[1] + oy, g[2] + ox, g[3] + oy);
    }
    const double radius = Radius();
    const double radial = std::fabs(Length(px - g[0], py - g[1]) - radius);
    if (wall.kind == Ellipse) {
      return radial;
    }
    const double a = wall.kind == ArcCCW ? wall.startAngle : wall.endAngle;
    const double b = wall.kind == ArcCCW ? wall.endAngle : wall.startAngle;
    const double t = std::atan2(py - g[1], px - g[0]) * 180 / std::numbers::pi;
    if (OnArc(t, a, b)) {
      return radial;
    }
    const double toA = Length(px - g[0] - radius * std::cos(a * std::numbers::pi / 180),
                              py - g[1] - radius * std::sin(a * std::numbers::pi / 180));
    const double toB = Length(px - g[0] - radius * std::cos(b * std::numbers::pi / 180),
                              py - g[1] - radius * std::sin(b * std::numbers::pi / 180));
    return std::min(toA, toB);
  }

  // The normal at a point of the curve, towards the particle's side.
  void Normal(double px, double py, double& nx, double& ny) const {
    const double* g = wall.geometry;
    if (IsSegment()) {
      nx = -wall.side * (g[3] - g[1]);
      ny = wall.side * (g[2] - g[0]);
    } else {
      nx = -wall.side * (px - g[0]);
      ny = -wall.side * (py - g[1]);
    }
  }
};

// The distance from a point to the nearest wall, as the walls stand.
double ToBoundary(const BilliardTable& table, double x, double y) {
  double d = std::numeric_limits<double>::infinity();
  for (int i = 0; i < table.wallCount; ++i) {
    d = std::min(d, Curve{table.walls[i], 0}.Distance(x, y));
  }
  return d;
}

struct OrbitCase {
  int table;
  double radius;
};

void PrintTo(const OrbitCase& c, std::ostream* os) {
  *os << TableNames[c.table] << " radius " << c.radius;
}

class Orbits : public testing::TestWithParam<OrbitCase> {};

TEST_P(Orbits, KeepSpeedEndOnTheHitWallAndStayInside) {
  const auto [tableIndex, r] = GetParam();
  const BilliardTable& table = TableCatalogue[tableIndex];
  const Table& built = BuiltinTable(tableIndex);
  const std::span<const Corner> corners = built.Corners();
  std::mt19937_64 random(1234 + tableIndex);
  std::uniform_real_distribution<double> coordinate(-1, 1);
  std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi);
  std::uniform_real_distribution<double> speed(0.01, 3);
  constexpr int kOrbits = 10;
  constexpr int kBounces = 5000;
  double worstOff = 0;
  double worstDepth = std::numeric_limits<double>::infinity();
  for (int orbit = 0; orbit < kOrbits; ++orbit) {
    ParticleState s;
    do {
      s.x = coordinate(random);
      s.y = coordinate(random);
    } while (!(Outside(tableIndex, s.x, s.y) < -0.01 && ToBoundary(table, s.x, s.y) > r + 0.01));
    const double a = angle(random);
    const double v = speed(random);
    s.vx = v * std::cos(a);
    s.vy = v * std::sin(a);
    for (int n = 0; n < kBounces; ++n) {
      const Bounce b = NextBounce(built, r, s);
      const ParticleState& e = b.state;
      SCOPED_TRACE(testing::Message()
                   << "orbit " << orbit << " bounce " << n << " from " << std::hexfloat << s.x
                   << " " << s.y << " " << s.vx << " " << s.vy);
      ASSERT_GE(b.wall, 0) << "no wall ahead: the particle left the table";
      // The chord ends on the hit wall's curve, or with a disc on a corner that it owns.
      const Curve curve{table.walls[b.wall], r};
      const double chord = Length(e.x - s.x, e.y - s.y);
      double off = curve.Distance(e.x, e.y);
      double scale = 1 + chord;
      if (!curve.IsSegment()) {
        const double* g = table.walls[b.wall].geometry;
        scale += std::pow(Length(s.x - g[0], s.y - g[1]), 2) / std::fabs(curve.Radius());
      }
      double nx, ny;
      curve.Normal(e.x, e.y, nx, ny);
      for (std::size_t k = 0; r > 0 && k < corners.size(); ++k) {
        const Corner& c = corners[k];
        const double toCorner = std::fabs(Length(e.x - c.x, e.y - c.y) - r);
        if (c.wall == b.wall && toCorner < off) {
          off = toCorner;
          scale = 1 + chord + std::pow(Length(s.x - c.x, s.y - c.y), 2) / r;
          nx = e.x - c.x;
          ny = e.y - c.y;
        }
      }
      worstOff = std::max(worstOff, off / scale);
      ASSERT_LE(off, kUlps * scale) << "the chord ends off wall " << b.wall;
      // The normal used is that of the curve; the velocity came towards the particle's side's
      // boundary and leaves back into the particle's side.
      const double normals = Length(nx, ny) * Length(b.normalX, b.normalY);
      EXPECT_NEAR(nx * b.normalY - ny * b.normalX, 0, 64 * kEpsilon * normals);
      EXPECT_GT(nx * b.normalX + ny * b.normalY, 0);
      const double slack = 16 * kEpsilon * Length(nx, ny) * v;
      EXPECT_LE(s.vx * nx + s.vy * ny, slack);
      EXPECT_GE(e.vx * nx + e.vy * ny, -slack);
      // Speed is kept up to rounding.
      EXPECT_NEAR(Length(e.vx, e.vy), Length(s.vx, s.vy), 8 * kEpsilon * v);
      // Inside the table, and a disc clear of every wall.
      ASSERT_LE(Outside(tableIndex, e.x, e.y), kUlps * scale) << "outside the table";
      const double depth = ToBoundary(table, e.x, e.y) - r;
      worstDepth = std::min(worstDepth, depth);
      ASSERT_GE(depth, -kUlps * scale) << "the disc overlaps a wall";
      s = e;
    }
    EXPECT_NEAR(Length(s.vx, s.vy), v, 1e-11 * v);
  }
  RecordProperty("worst_off_curve_in_ulps", testing::PrintToString(worstOff / kEpsilon));
  RecordProperty("worst_depth", testing::PrintToString(worstDepth));
}

const OrbitCase kOrbitCases[] = {
    {0, 0}, {0, 0.02}, {1, 0}, {1, 0.02}, {2, 0}, {2, 0.02}, {3, 0},    {3, 0.02},
    {4, 0}, {4, 0.02}, {5, 0}, {5, 0.02}, {6, 0}, {6, 0.02}, {6, 0.05}, {6, 0.15},
};

INSTANTIATE_TEST_SUITE_P(Bounce, Orbits, testing::ValuesIn(kOrbitCases),
                         [](const testing::TestParamInfo<OrbitCase>& c) {
                           std::string name =
                               std::string(TableNames[c.param.table]) + "Radius" +
                               std::to_string(static_cast<int>(c.param.radius * 100));
                           return name;
                         });

}  // namespace
