// The geometry of an ellipse's offset curve against independent computations: the foot of a
// point against a brute-force minimisation of the distance, the normal against its own inverse,
// and the offset curve's curvature against the circle through three of its points.

#include "model/geometry/ellipse_offset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <random>
#include <vector>

#include "ellipse_distance.h"

namespace {

using ellipse_offset::SidedEllipse;

struct Shape {
  const char* name;
  SidedEllipse e;
};

void PrintTo(const Shape& s, std::ostream* os) {
  *os << s.name;
}

// Wide and tall, moderately and strongly eccentric, inside and outside, off the origin.
const Shape kShapes[] = {
    {"Shipped", {{0, 0}, 1, 0.6, 1}},
    {"Tall", {{0.3, -0.2}, 0.5, 1.5, 1}},
    {"Flat", {{-1, 2}, 2, 0.25, 1}},
    {"Obstacle", {{0.1, 0.1}, 0.3, 0.15, -1}},
};

class EllipseOffset : public testing::TestWithParam<Shape> {};

Point2 CosSin(double t) {
  return {std::cos(t), std::sin(t)};
}

// Points all over: near the centre and the axes (where two feet may be equally near), near the
// curve on either side, far away, drawn at random and on the axes exactly.
std::vector<Point2> PointsAbout(const SidedEllipse& e) {
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<Point2> points{e.centre,
                             {e.centre.x + 0.5 * e.rx, e.centre.y},
                             {e.centre.x, e.centre.y - 0.3 * e.ry},
                             {e.centre.x + 3 * e.rx, e.centre.y},
                             {e.centre.x, e.centre.y + 2 * e.ry}};
  for (int i = 0; i < 300; ++i) {
    const double scale = i % 3 == 0 ? 3.0 : 1.2;
    points.push_back(
        {e.centre.x + scale * e.rx * unit(random), e.centre.y + scale * e.ry * unit(random)});
  }
  for (int i = 0; i < 60; ++i) {  // within 1e-9 of the curve
    const double t = 2 * std::numbers::pi * (i + 0.5) / 60;
    const Point2 on = ellipse_offset::PointAt(e, CosSin(t));
    const Point2 n = ellipse_offset::UnitNormalAt(e, CosSin(t));
    const double off = (i % 2 == 0 ? 1e-9 : -1e-9);
    points.push_back({on.x + off * n.x, on.y + off * n.y});
  }
  return points;
}

// The distance to the nearest point as a brute-force minimisation finds it, signed positive on
// the particle's side; the foot on the ellipse and its normal there, the direction from the foot
// to the point.
TEST_P(EllipseOffset, NearestPointIsTheMinimumOfTheDistance) {
  const SidedEllipse& e = GetParam().e;
  for (const Point2 p : PointsAbout(e)) {
    const ellipse_offset::Foot foot = ellipse_offset::NearestPoint(e, p);
    const ellipse_distance::Nearest brute = ellipse_distance::ToConic(
        e.centre.x, e.centre.y, e.rx, e.ry, 0, 2 * std::numbers::pi, true, p.x, p.y, 2048);
    const double inside =
        std::pow((p.x - e.centre.x) / e.rx, 2) + std::pow((p.y - e.centre.y) / e.ry, 2) - 1;
    const double sign = (inside < 0) == (e.sigma > 0) ? 1.0 : -1.0;
    EXPECT_NEAR(foot.distance, sign * brute.distance, 1e-13 * (1 + brute.distance))
        << p.x << ", " << p.y;
    // On the ellipse, the point itself along the normal from it.
    EXPECT_NEAR(std::hypot(foot.cs.x, foot.cs.y), 1.0, 1e-15);
    EXPECT_NEAR(foot.point.x + foot.distance * foot.normal.x, p.x, 1e-13);
    EXPECT_NEAR(foot.point.y + foot.distance * foot.normal.y, p.y, 1e-13);
  }
}

TEST_P(EllipseOffset, ParameterOfNormalInvertsTheNormal) {
  const SidedEllipse& e = GetParam().e;
  for (int i = 0; i < 720; ++i) {
    const Point2 cs = CosSin(2 * std::numbers::pi * i / 720);
    const Point2 n = ellipse_offset::UnitNormalAt(e, cs);
    EXPECT_NEAR(std::hypot(n.x, n.y), 1.0, 1e-15);
    // Perpendicular to the tangent (-rx sin t, ry cos t), pointing inside for side +1.
    EXPECT_NEAR(n.x * -e.rx * cs.y + n.y * e.ry * cs.x, 0.0, 1e-15);
    EXPECT_LT(e.sigma * (n.x * cs.x + n.y * cs.y), 0.0);
    for (const double length : {1.0, 1e-3, 7.0}) {
      const Point2 back = ellipse_offset::ParameterOfNormal(e, {length * n.x, length * n.y});
      EXPECT_NEAR(back.x, cs.x, 4e-16);
      EXPECT_NEAR(back.y, cs.y, 4e-16);
    }
  }
}

// The signed curvature of the curve through three points, positive where it turns towards n.
double CurvatureThrough(Point2 a, Point2 b, Point2 c, Point2 n) {
  const double ab = std::hypot(b.x - a.x, b.y - a.y);
  const double bc = std::hypot(c.x - b.x, c.y - b.y);
  const double ca = std::hypot(a.x - c.x, a.y - c.y);
  const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  const double k = 2 * std::fabs(cross) / (ab * bc * ca);
  // The middle point lies off the chord away from the centre of curvature.
  const double bulge = (b.x - 0.5 * (a.x + c.x)) * n.x + (b.y - 0.5 * (a.y + c.y)) * n.y;
  return bulge < 0 ? k : -k;
}

// The offset curve's curvature, k / (1 - side r k) signed as the walls' are, against the circle
// through three of its points close together, for radii on both sides short of the cusps.
TEST_P(EllipseOffset, OffsetCurvatureIsTheCurvatureOfTheOffsetPoints) {
  const SidedEllipse& e = GetParam().e;
  const double least = std::fmin(e.rx, e.ry) * std::fmin(e.rx, e.ry) / std::fmax(e.rx, e.ry);
  for (const double r : {0.0, 0.3 * least, 0.9 * least, -0.5 * least, -2.0}) {
    for (int i = 0; i < 48; ++i) {
      const double t = 2 * std::numbers::pi * (i + 0.25) / 48;
      constexpr double h = 1e-4;
      const Point2 a = ellipse_offset::OffsetPointAt(e, r, CosSin(t - h));
      const Point2 b = ellipse_offset::OffsetPointAt(e, r, CosSin(t));
      const Point2 c = ellipse_offset::OffsetPointAt(e, r, CosSin(t + h));
      const Point2 n = ellipse_offset::UnitNormalAt(e, CosSin(t));
      const double expected = CurvatureThrough(a, b, c, n);
      const double k = ellipse_offset::OffsetCurvatureAt(e, r, CosSin(t));
      EXPECT_NEAR(k, expected, 1e-5 * std::fabs(expected)) << "r " << r << " t " << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, EllipseOffset, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& s) {
                           return std::string(s.param.name);
                         });

// At a cusp the offset curve has no curvature: the division by 1 - r k = 0 raises. On the shipped
// ellipse's major axis k = a / b^2, so r = b^2 / a puts a cusp at its end.
TEST(EllipseOffsetCurvature, RaisesAtACusp) {
  const SidedEllipse e{{0, 0}, 2, 1, 1};
  EXPECT_ANY_THROW(ellipse_offset::OffsetCurvatureAt(e, 0.5, {1, 0}));
  EXPECT_GT(ellipse_offset::OffsetCurvatureAt(e, 0.49, {1, 0}), 0.0);
  // Beyond the cusp the point over the axis's end lies on the fold, which bends the other way.
  EXPECT_LT(ellipse_offset::OffsetCurvatureAt(e, 0.51, {1, 0}), 0.0);
}

}  // namespace
