// The shape of a wall: ends, points, normals, tangents, curvature and arc lengths for every kind
// and both directions of travel, against values worked out by hand and, for ellipses, against a
// numerical quadrature of the arc length.

#include "model/geometry/wall_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "model/tables/table_catalogue.h"

static void PrintTo(const Point2& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ")";
}

namespace {

constexpr double pi = std::numbers::pi;
const double h = std::sqrt(0.5);  // cos 45 degrees

// One point of a wall: at arc length s, the point, the unit normal to the particle's side, the
// unit tangent in the direction of travel and the signed curvature.
struct Sample {
  double s;
  Point2 point;
  Point2 normal;
  Point2 tangent;
  double curvature;
};

struct GeometryCase {
  const char* name;
  Wall wall;
  double length;
  std::vector<Sample> samples;
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
  *os << c.name;
}

const GeometryCase kCases[] = {
    {"SegmentLeft",
     {Segment, +1, {0, 0, 3, 4}, 0, 0},
     5,
     {{0, {0, 0}, {-0.8, 0.6}, {0.6, 0.8}, 0},
      {2.5, {1.5, 2}, {-0.8, 0.6}, {0.6, 0.8}, 0},
      {5, {3, 4}, {-0.8, 0.6}, {0.6, 0.8}, 0}}},
    {"SegmentRight",
     {Segment, -1, {1, 1, -1, 1}, 0, 0},
     2,
     {{0, {1, 1}, {0, 1}, {-1, 0}, 0},
      {1.5, {-0.5, 1}, {0, 1}, {-1, 0}, 0},
      {2, {-1, 1}, {0, 1}, {-1, 0}, 0}}},
    // Radius 2 about (1, 2), a quarter from the right counter-clockwise to the top, seen from
    // inside: the normal points to the centre, the curvature is 1 / 2.
    {"QuarterCounterClockwiseInside",
     {ArcCCW, +1, {1, 2, 2, 2}, 0, 90},
     pi,
     {{0, {3, 2}, {-1, 0}, {0, 1}, 0.5},
      {pi / 2, {1 + 2 * h, 2 + 2 * h}, {-h, -h}, {-h, h}, 0.5},
      {pi, {1, 4}, {0, -1}, {-1, 0}, 0.5}}},
    // The unit circle's quarter from the top clockwise to the right, the rim of an obstacle: the
    // normal points away from the centre, the curvature is -1.
    {"QuarterClockwiseObstacle",
     {ArcCW, -1, {0, 0, 1, 1}, 90, 0},
     pi / 2,
     {{0, {0, 1}, {0, 1}, {1, 0}, -1},
      {pi / 4, {h, h}, {h, h}, {h, -h}, -1},
      {pi / 2, {1, 0}, {1, 0}, {0, -1}, -1}}},
    // The right half, counter-clockwise from 270 through 0 to 90.
    {"HalfCounterClockwiseThroughZero",
     {ArcCCW, +1, {0, 0, 1, 1}, 270, 90},
     pi,
     {{0, {0, -1}, {0, 1}, {1, 0}, 1},
      {pi / 2, {1, 0}, {-1, 0}, {0, 1}, 1},
      {3 * pi / 4, {h, h}, {-h, -h}, {-h, h}, 1},
      {pi, {0, 1}, {0, -1}, {-1, 0}, 1}}},
    // The stadium's right half, clockwise from 90 through 0 to 270, radius 0.75 about (0.25, 0).
    {"HalfClockwiseThroughZero",
     {ArcCW, +1, {0.25, 0, 0.75, 0.75}, 90, 270},
     0.75 * pi,
     {{0, {0.25, 0.75}, {0, -1}, {1, 0}, 1 / 0.75},
      {0.375 * pi, {1, 0}, {-1, 0}, {0, -1}, 1 / 0.75},
      {0.75 * pi, {0.25, -0.75}, {0, 1}, {-1, 0}, 1 / 0.75}}},
    {"WholeCircle",
     {Ellipse, +1, {0, 0.5, 0.5, 0.5}, 0, 0},
     pi,
     {{0, {0.5, 0.5}, {-1, 0}, {0, 1}, 2}, {pi / 4, {0, 1}, {0, -1}, {-1, 0}, 2}}},
    // Semi-axes 2 and 1: at the end of the major axis the radius of curvature is b^2 / a = 1/2,
    // at the end of the minor axis a^2 / b = 4. A quarter is 2 E(k), k^2 = 3/4.
    {"WholeEllipse",
     {Ellipse, +1, {0, 0, 2, 1}, 0, 0},
     8 * 1.2110560275684595,
     {{0, {2, 0}, {-1, 0}, {0, 1}, 2},
      {2 * 1.2110560275684595, {0, 1}, {0, -1}, {-1, 0}, 0.25},
      {4 * 1.2110560275684595, {-2, 0}, {1, 0}, {0, -1}, 2}}},
    // The same ellipse's upper half as an obstacle's rim, clockwise from 180 to 0.
    {"HalfEllipseClockwiseObstacle",
     {ArcCW, -1, {1, -1, 2, 1}, 180, 0},
     4 * 1.2110560275684595,
     {{0, {-1, -1}, {-1, 0}, {0, 1}, -2},
      {2 * 1.2110560275684595, {1, 0}, {0, 1}, {1, 0}, -0.25},
      {4 * 1.2110560275684595, {3, -1}, {1, 0}, {0, -1}, -2}}},
};

class WallGeometry : public testing::TestWithParam<GeometryCase> {};

constexpr double kClose = 1e-14;

void ExpectNear(Point2 actual, Point2 expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST_P(WallGeometry, HasTheLengthPointsNormalsTangentsAndCurvaturesWorkedOutByHand) {
  const GeometryCase& c = GetParam();
  EXPECT_NEAR(WallLength(c.wall), c.length, kClose * c.length);
  for (const Sample& sample : c.samples) {
    SCOPED_TRACE("s = " + std::to_string(sample.s));
    ExpectNear(WallPointAt(c.wall, sample.s), sample.point, 4 * kClose);
    ExpectNear(WallUnitNormalAt(c.wall, sample.s), sample.normal, 4 * kClose);
    ExpectNear(WallUnitTangentAt(c.wall, sample.s), sample.tangent, 4 * kClose);
    EXPECT_NEAR(WallCurvatureAt(c.wall, sample.s), sample.curvature, 4 * kClose);
    EXPECT_NEAR(WallArcLengthTo(c.wall, sample.point), sample.s, 4 * kClose);
  }
}

TEST_P(WallGeometry, StartsAndEndsWhereItsArcLengthDoes) {
  const GeometryCase& c = GetParam();
  EXPECT_EQ(WallPointAt(c.wall, 0), WallStart(c.wall));  // the very same doubles
  ExpectNear(WallPointAt(c.wall, WallLength(c.wall)), WallEnd(c.wall), 4 * kClose);
  ExpectNear(WallStart(c.wall), c.samples.front().point, kClose);
  if (c.wall.kind != Ellipse) {
    ExpectNear(WallEnd(c.wall), c.samples.back().point, kClose);
  } else {
    EXPECT_EQ(WallEnd(c.wall), WallStart(c.wall));
  }
}

TEST_P(WallGeometry, ComesBackToTheArcLengthFromThePointOfIt) {
  const Wall& wall = GetParam().wall;
  const double length = WallLength(wall);
  for (int k = 0; k <= 64; ++k) {
    const double s = length * k / 64;
    const Point2 p = WallPointAt(wall, s);
    const double back = WallArcLengthTo(wall, p);
    if (wall.kind == Ellipse && k == 64) {
      // A whole ellipse's end is its start: rounding puts it at the one or the other.
      EXPECT_TRUE(std::fabs(back) < 1e-13 || std::fabs(back - length) < 1e-13 * length) << back;
    } else {
      EXPECT_NEAR(back, s, 1e-13 * (1 + length)) << "k = " << k;
    }
    // The normal is a unit vector across the direction of travel, and a tangent of the curve.
    const Point2 n = WallUnitNormalAt(wall, s);
    const Point2 t = WallUnitTangentAt(wall, s);
    EXPECT_NEAR(std::hypot(n.x, n.y), 1, 1e-15);
    EXPECT_NEAR(n.x * t.x + n.y * t.y, 0, 1e-15);
    const double ds = 1e-6 * length;
    const Point2 ahead = WallPointAt(wall, s + ds);
    const Point2 behind = WallPointAt(wall, s - ds);
    EXPECT_NEAR((ahead.x - behind.x) / (2 * ds), t.x, 1e-8);
    EXPECT_NEAR((ahead.y - behind.y) / (2 * ds), t.y, 1e-8);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, WallGeometry, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Ellipses that are not circles, against a quadrature of the speed -----------------------

// The length of (a cos t, b sin t) for t from t0 to t1 (radians) by Gauss-Legendre quadrature of
// five nodes on each of many small pieces: far more exact than the comparison needs.
double Quadrature(double a, double b, double t0, double t1) {
  const double nodes[] = {0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640,
                          0.9061798459386640};
  const double weights[] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665,
                            0.2369268850561891, 0.2369268850561891};
  constexpr int kPieces = 2000;
  double sum = 0;
  const double width = (t1 - t0) / kPieces;
  for (int p = 0; p < kPieces; ++p) {
    const double middle = t0 + (p + 0.5) * width;
    for (int k = 0; k < 5; ++k) {
      const double t = middle + 0.5 * width * nodes[k];
      sum += weights[k] * 0.5 * width * std::hypot(a * std::sin(t), b * std::cos(t));
    }
  }
  return sum;
}

struct EllipticArc {
  Wall wall;
  double fromDegrees;   // the first end's angle
  double sweepDegrees;  // the turn to the second end, negative clockwise
};

TEST(WallGeometry, EllipticArcLengthsAgreeWithAQuadrature) {
  const EllipticArc arcs[] = {
      {{Ellipse, +1, {0, 0, 3, 1}, 0, 0}, 0, 360},
      {{Ellipse, -1, {0.5, 0.5, 0.2, 0.9}, 0, 0}, 0, 360},
      {{ArcCCW, +1, {0, 0, 1, 2.5}, 10, 250}, 10, 240},
      {{ArcCCW, +1, {1, 1, 0.4, 0.1}, 300, 45}, 300, 105},
      {{ArcCW, +1, {0, 0, 1.5, 0.5}, 200, 20}, 200, -180},
      {{ArcCW, -1, {-1, 2, 0.3, 0.7}, 60, 330}, 60, -90},
  };
  constexpr double kRadians = pi / 180;
  for (const EllipticArc& arc : arcs) {
    const double a = arc.wall.geometry[2];
    const double b = arc.wall.geometry[3];
    SCOPED_TRACE(testing::Message() << "semi-axes " << a << ", " << b << " from " << arc.fromDegrees
                                    << " by " << arc.sweepDegrees);
    const double t0 = arc.fromDegrees * kRadians;
    const double total = std::fabs(Quadrature(a, b, t0, t0 + arc.sweepDegrees * kRadians));
    EXPECT_NEAR(WallLength(arc.wall), total, 1e-14 * total);
    for (int k = 1; k < 8; ++k) {
      const double t = t0 + arc.sweepDegrees * kRadians * k / 8;
      const double expected = std::fabs(Quadrature(a, b, t0, t));
      const Point2 p{arc.wall.geometry[0] + a * std::cos(t),
                     arc.wall.geometry[1] + b * std::sin(t)};
      EXPECT_NEAR(WallArcLengthTo(arc.wall, p), expected, 1e-14 * total) << "k = " << k;
      ExpectNear(WallPointAt(arc.wall, expected), p, 1e-12);
    }
  }
}

// ---- The angles of arcs and the exact ends that joints rely on ------------------------------

TEST(CounterClockwiseSpan, LowersTheStartOfAnArcThroughZero) {
  struct SpanCase {
    Wall wall;
    double alpha, beta;
    bool throughZero;
  } cases[] = {
      {{ArcCCW, 1, {0, 0, 1, 1}, 0, 90}, 0, 90, false},
      {{ArcCCW, 1, {0, 0, 1, 1}, 270, 90}, -90, 90, true},
      {{ArcCW, 1, {0, 0, 1, 1}, 270, 90}, 90, 270, false},
      {{ArcCW, 1, {0, 0, 1, 1}, 90, 270}, -90, 90, true},
      {{Ellipse, 1, {0, 0, 1, 1}, 0, 0}, 0, 360, false},
  };
  for (const SpanCase& c : cases) {
    const AngleSpan span = CounterClockwiseSpan(c.wall);
    EXPECT_EQ(span.alpha, c.alpha);
    EXPECT_EQ(span.beta, c.beta);
    EXPECT_EQ(span.throughZero, c.throughZero);
  }
}

TEST(CosSinDegrees, IsExactAtTheMultiplesOfNinetyDegrees) {
  const double degrees[] = {0, 90, 180, 270, 360, -90, 450, -720};
  const Point2 expected[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 0}, {0, -1}, {0, 1}, {1, 0}};
  for (int k = 0; k < 8; ++k) {
    const Point2 cs = CosSinDegrees(degrees[k]);
    EXPECT_EQ(cs.x, expected[k].x) << degrees[k];
    EXPECT_EQ(cs.y, expected[k].y) << degrees[k];
  }
  const Point2 cs = CosSinDegrees(30);
  EXPECT_NEAR(cs.x, std::sqrt(3) / 2, 2e-16);
  EXPECT_NEAR(cs.y, 0.5, 2e-16);
}

// Where a side meets a corner arc tangentially, the two directions of travel are exactly
// parallel: the joint finder tells a smooth joint by a product of exactly 0.
TEST(EndFrameOf, GivesExactlyParallelTangentsAtASmoothJoint) {
  const Wall* roundRect = TableCatalogue[2].walls;
  for (int i = 0; i < TableCatalogue[2].wallCount; ++i) {
    const Wall& wall = roundRect[i];
    const Wall& next = roundRect[(i + 1) % TableCatalogue[2].wallCount];
    const WallEndFrame end = EndFrameOf(wall, WallEndpoint::Second);
    const WallEndFrame start = EndFrameOf(next, WallEndpoint::First);
    EXPECT_EQ(end.travel.x * start.travel.y - end.travel.y * start.travel.x, 0) << "wall " << i;
    EXPECT_GT(end.travel.x * start.travel.x + end.travel.y * start.travel.y, 0) << "wall " << i;
    EXPECT_EQ(end.normal.x * start.travel.x + end.normal.y * start.travel.y, 0) << "wall " << i;
    EXPECT_EQ(end.point, WallEnd(wall));
    EXPECT_EQ(start.point, WallStart(next));
    ExpectNear(end.point, start.point, 2e-16);
  }
}

TEST(WallStart, IsTheNamedDecimalPointAtTheCatalogueJoints) {
  // RoundRect's upper right arc starts where the right side ends, at (1, 0.7), and ends where
  // the top starts, at (0.7, 1); NoHoles' first bulge starts at (0.8, 0.6).
  const Wall& arc = TableCatalogue[2].walls[1];
  EXPECT_NEAR(WallStart(arc).x, 1.0, 2e-16);
  EXPECT_EQ(WallStart(arc).y, 0.7);
  EXPECT_EQ(WallEnd(arc).x, 0.7);
  EXPECT_NEAR(WallEnd(arc).y, 1.0, 2e-16);
  const Wall& bulge = TableCatalogue[6].walls[1];
  EXPECT_EQ(WallStart(bulge).x, 0.8);
  EXPECT_NEAR(WallStart(bulge).y, 0.6, 2e-16);
}

}  // namespace
