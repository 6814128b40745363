// Where a disc's centre first meets an ellipse's offset curve, against two independent methods:
// the crossings of its path with the offset curve drawn as a fine polygon (no earlier crossing is
// missed), and a brute-force minimisation of the distance from the ellipse at the contact (it is
// r) and along the way (never less). Hand-worked contacts on the axes, the corner where a disc
// too large for the ends of the major axis stops short of them, arcs' ends, and a particle on the
// curve up to rounding.

#include "model/search/offset_contact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "ellipse_distance.h"
#include "runtime/exceptions.h"

namespace {

using ellipse_offset::SidedEllipse;
using offset_contact::Contact;
using offset_contact::FirstContact;
using offset_contact::ParameterRange;

constexpr double kPi = std::numbers::pi;

// The earliest time at which the path crosses the polygon through the offset points at n + 1
// parameters evenly over the range, moving against the curve's normal (the ellipse's at the
// segment's middle), or none. Each segment's crossing by Cramer's rule.
std::optional<double> PolygonCrossing(const SidedEllipse& e, double r, double low, double high,
                                      const ParticleState& p, int n = 40000) {
  std::optional<double> earliest;
  const auto offset = [&](double t, double& x, double& y) {
    const double c = std::cos(t), s = std::sin(t);
    const double nx = -e.sigma * e.ry * c, ny = -e.sigma * e.rx * s;
    const double length = std::hypot(nx, ny);
    x = e.centre.x + e.rx * c + r * nx / length;
    y = e.centre.y + e.ry * s + r * ny / length;
  };
  double ax, ay;
  offset(low, ax, ay);
  for (int k = 1; k <= n; ++k) {
    double bx, by;
    const double t = low + (high - low) * k / n;
    offset(t, bx, by);
    // p + v u = a + (b - a) w.
    const double dx = bx - ax, dy = by - ay;
    const double det = dx * p.vy - dy * p.vx;
    if (det != 0) {
      const double wx = ax - p.x, wy = ay - p.y;
      const double u = (dx * wy - dy * wx) / det;
      const double w = (p.vx * wy - p.vy * wx) / det;
      const double mid = t - 0.5 * (high - low) / n;
      const double against =
          p.vx * -e.sigma * e.ry * std::cos(mid) + p.vy * -e.sigma * e.rx * std::sin(mid);
      if (w >= 0 && w < 1 && u >= 0 && against < 0 && (!earliest || u < *earliest)) {
        earliest = u;
      }
    }
    ax = bx, ay = by;
  }
  return earliest;
}

struct Case {
  const char* name;
  SidedEllipse e;
  double r;
  bool whole;
  double lowDegrees, highDegrees;  // an arc's range
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The shipped ellipse at radii below, near and above b^2 / a = 0.36, where the offset curve grows
// cusps; a tall one beyond its least radius of curvature; obstacles; arcs of both.
const Case kCases[] = {
    {"ShippedSmallDisc", {{0, 0}, 1, 0.6, 1}, 0.05, true, 0, 0},
    {"ShippedNearLeastRadius", {{0, 0}, 1, 0.6, 1}, 0.35, true, 0, 0},
    {"ShippedBeyondLeastRadius", {{0, 0}, 1, 0.6, 1}, 0.45, true, 0, 0},
    {"TallBeyondLeastRadius", {{0.2, -0.1}, 1, 2, 1}, 0.9, true, 0, 0},
    {"Obstacle", {{0, 0}, 0.3, 0.15, -1}, 0.1, true, 0, 0},
    {"GrownByNegativeRadius", {{0, 0}, 1, 0.6, 1}, -0.1, true, 0, 0},
    {"Arc", {{0, 0}, 1, 0.6, 1}, 0.2, false, 30, 200},
    {"ArcThroughZero", {{0, 0}, 1, 0.6, 1}, 0.4, false, -60, 60},
    {"ObstacleArc", {{0, 0}, 0.4, 0.25, -1}, 0.1, false, 90, 270},
};

ParameterRange RangeOf(const Case& c) {
  return c.whole ? offset_contact::WholeTurn()
                 : offset_contact::ArcParameters(c.lowDegrees, c.highDegrees);
}

// The distance from the ellipse, or from the arc's range where the nearest point lies within it.
ellipse_distance::Nearest DistanceFrom(const Case& c, double x, double y) {
  const double low = c.whole ? 0 : c.lowDegrees * kPi / 180;
  const double high = c.whole ? 2 * kPi : c.highDegrees * kPi / 180;
  return ellipse_distance::ToConic(c.e.centre.x, c.e.centre.y, c.e.rx, c.e.ry, low, high, c.whole,
                                   x, y);
}

// A start on the disc's side, clear of the curve by 0.01 at least, moving any way inside a whole
// ellipse; towards a point of an obstacle's offset curve, or of an arc's over its range or a
// fifth of it beyond either end.
ParticleState RandomStart(const Case& c, std::mt19937_64& random) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  const double reach = c.e.sigma > 0 ? 1.0 : 3.0;
  for (;;) {
    ParticleState s{c.e.centre.x + reach * c.e.rx * unit(random),
                    c.e.centre.y + reach * c.e.ry * unit(random), unit(random), unit(random)};
    if (!c.whole || c.e.sigma < 0) {
      const double middle = c.whole ? kPi : 0.5 * (c.lowDegrees + c.highDegrees) * kPi / 180;
      const double half = c.whole ? kPi : 0.7 * (c.highDegrees - c.lowDegrees) * kPi / 180;
      const double t = middle + half * unit(random);
      const Point2 target = ellipse_offset::OffsetPointAt(c.e, c.r, {std::cos(t), std::sin(t)});
      s.vx = target.x - s.x;
      s.vy = target.y - s.y;
    }
    // The whole ellipse's distance: a start near the arc's offset from beyond its ends would
    // meet the ends, which are no part of this search.
    const ellipse_distance::Nearest d = ellipse_distance::ToConic(
        c.e.centre.x, c.e.centre.y, c.e.rx, c.e.ry, 0, 2 * kPi, true, s.x, s.y);
    const bool inside =
        std::pow((s.x - c.e.centre.x) / c.e.rx, 2) + std::pow((s.y - c.e.centre.y) / c.e.ry, 2) < 1;
    if (inside == (c.e.sigma > 0) && d.distance >= c.r + 0.01 && s.vx * s.vx + s.vy * s.vy > 0.01) {
      return s;
    }
  }
}

class OffsetContact : public testing::TestWithParam<Case> {};

// From random starts the contact is the polygon's first crossing, and where a whole ellipse is met
// from a start that the disc can reach (as far as r from it), the centre lies at r from the
// ellipse there and no nearer on the way.
TEST_P(OffsetContact, IsTheFirstCrossingAndAtDistanceR) {
  const Case& c = GetParam();
  const ParameterRange range = RangeOf(c);
  std::mt19937_64 random(2024);
  int met = 0;
  for (int i = 0; i < 60; ++i) {
    const ParticleState s = RandomStart(c, random);
    const std::optional<Contact> contact = FirstContact(c.e, c.r, range, s);
    const std::optional<double> polygon =
        PolygonCrossing(c.e, c.r, c.whole ? 0 : range.low, c.whole ? 2 * kPi : range.high, s);
    ASSERT_EQ(contact.has_value(), polygon.has_value())
        << i << ": from " << s.x << ", " << s.y << " along " << s.vx << ", " << s.vy;
    if (!contact) {
      continue;
    }
    ++met;
    // The polygon's chords lie within (step / 2)^2 k / 2 of the curve, under 1e-8 here, which
    // moves the crossing along the path by that over the cosine of the angle of incidence.
    const double speed = std::hypot(s.vx, s.vy);
    const double incidence = std::fabs(s.vx * contact->normal.x + s.vy * contact->normal.y) / speed;
    EXPECT_NEAR(contact->time * speed, *polygon * speed, 1e-8 / incidence) << i;
    const double x = s.x + s.vx * contact->time;
    const double y = s.y + s.vy * contact->time;
    // The normal is the ellipse's at the foot, and the centre lies r along it.
    const Point2 foot = ellipse_offset::PointAt(c.e, contact->cs);
    EXPECT_NEAR(foot.x + c.r * contact->normal.x, x, 1e-12) << i;
    EXPECT_NEAR(foot.y + c.r * contact->normal.y, y, 1e-12) << i;
    if (c.whole && c.r > 0) {
      EXPECT_NEAR(DistanceFrom(c, x, y).distance, c.r, 1e-12) << i;
      for (int k = 0; k < 20; ++k) {
        const double t = contact->time * k / 20;
        EXPECT_GE(DistanceFrom(c, s.x + s.vx * t, s.y + s.vy * t).distance, c.r - 1e-12) << i;
      }
    }
  }
  // Whole ellipses are met from inside every time, obstacles and arcs often enough.
  EXPECT_GE(met, c.whole && c.e.sigma > 0 ? 60 : 20);
}

INSTANTIATE_TEST_SUITE_P(Curves, OffsetContact, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& c) {
                           return std::string(c.param.name);
                         });

// Worked by hand on the shipped ellipse (a = 1, b = 0.6) and an obstacle of semi-axes 0.3 and
// 0.15: along an axis a disc meets the end of that axis at distance r, where the radius of
// curvature there is at least r (b^2 / a = 0.36 at the ends of the major axis, a^2 / b at those
// of the minor one, 0.075 and 0.6 for the obstacle's from outside any radius will do).
struct AxisCase {
  const char* name;
  SidedEllipse e;
  double r;
  ParticleState start;
  Point2 met;
};

void PrintTo(const AxisCase& c, std::ostream* os) {
  *os << c.name;
}

const AxisCase kAxisCases[] = {
    {"UpTheMinorAxis", {{0, 0}, 1, 0.6, 1}, 0.5, {0, 0, 0, 2}, {0, 0.1}},
    {"AlongTheMajorAxis", {{0, 0}, 1, 0.6, 1}, 0.3, {-0.2, 0, 1, 0}, {0.7, 0}},
    {"BackAlongTheMajorAxis", {{0, 0}, 1, 0.6, 1}, 0.3, {0.2, 0, -0.5, 0}, {-0.7, 0}},
    {"ObstacleFromTheRight", {{0, 0}, 0.3, 0.15, -1}, 0.1, {1, 0, -1, 0}, {0.4, 0}},
    {"ObstacleFromBelow", {{0, 0}, 0.3, 0.15, -1}, 0.1, {0, -1, 0, 0.25}, {0, -0.25}},
    {"OffCentre", {{2, -1}, 1, 0.6, 1}, 0.2, {2, -1, 0, -1}, {2, -1.4}},
};

class AxisContact : public testing::TestWithParam<AxisCase> {};

TEST_P(AxisContact, MeetsTheEndOfTheAxisAtDistanceR) {
  const AxisCase& c = GetParam();
  const std::optional<Contact> contact =
      FirstContact(c.e, c.r, offset_contact::WholeTurn(), c.start);
  ASSERT_TRUE(contact);
  EXPECT_NEAR(c.start.x + c.start.vx * contact->time, c.met.x, 1e-15);
  EXPECT_NEAR(c.start.y + c.start.vy * contact->time, c.met.y, 1e-15);
  // The normal along the axis, against the velocity: the disc turns straight back.
  const double speed = std::hypot(c.start.vx, c.start.vy);
  EXPECT_NEAR(contact->normal.x, -c.start.vx / speed, 1e-15);
  EXPECT_NEAR(contact->normal.y, -c.start.vy / speed, 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Axes, AxisContact, testing::ValuesIn(kAxisCases),
                         [](const testing::TestParamInfo<AxisCase>& c) {
                           return std::string(c.param.name);
                         });

// A disc of radius r above b^2 / a cannot reach the ends of the major axis: along the axis its
// centre stops at x* = sqrt((a^2 - b^2) (1 - r^2 / b^2)), short of a - r, touching the ellipse at
// the two points x = a^2 x* / (a^2 - b^2), y = +-b sqrt(1 - x^2 / a^2), whose normals pass
// through it; it meets one of them, its normal off the axis. Worked for the shipped ellipse and
// r = 0.45: x* = sqrt(0.64 * 0.4375), the feet at x* / 0.64, y = +-0.3375.
TEST(OffsetContactCusps, ADiscTooLargeForTheEndOfTheMajorAxisStopsShortOfIt) {
  const SidedEllipse e{{0, 0}, 1, 0.6, 1};
  const double r = 0.45;
  const double stop = std::sqrt(0.64 * 0.4375);
  const std::optional<Contact> contact =
      FirstContact(e, r, offset_contact::WholeTurn(), {0, 0, 1, 0});
  ASSERT_TRUE(contact);
  EXPECT_NEAR(contact->time, stop, 1e-12);
  EXPECT_LT(contact->time, 1 - r);
  const Point2 foot = ellipse_offset::PointAt(e, contact->cs);
  EXPECT_NEAR(foot.x, stop / 0.64, 1e-12);
  EXPECT_NEAR(std::fabs(foot.y), 0.3375, 1e-12);
  EXPECT_NEAR(std::hypot(foot.x - stop, foot.y), r, 1e-12);
  // Both feet are at r: the disc touches the ellipse twice, and nothing nearer.
  EXPECT_NEAR(ellipse_distance::ToConic(0, 0, 1, 0.6, 0, 2 * kPi, true, stop, 0).distance, r,
              1e-12);
  // Sideways across the axis, just short of the corner, it meets the branch it moves towards.
  const std::optional<Contact> up =
      FirstContact(e, r, offset_contact::WholeTurn(), {stop - 0.01, 0, 0, 1});
  ASSERT_TRUE(up);
  EXPECT_GT(ellipse_offset::PointAt(e, up->cs).y, 0.3);
  // For a radius below b^2 / a the same path meets the end of the axis itself.
  const std::optional<Contact> small =
      FirstContact(e, 0.3, offset_contact::WholeTurn(), {0, 0, 1, 0});
  ASSERT_TRUE(small);
  EXPECT_NEAR(small->time, 0.7, 1e-15);
}

// An arc counts only over its range, met up to the search's band beyond its ends: paths towards
// the offset point over an end, a little to either side.
TEST(OffsetContactArcs, MeetsTheArcOnlyOverItsRange) {
  const SidedEllipse e{{0, 0}, 1, 0.6, 1};
  const double r = 0.2;
  const ParameterRange range = offset_contact::ArcParameters(0, 90);  // the first quadrant
  for (const double degrees : {0.0, 90.0}) {
    for (const double off : {-1e-6, 1e-6}) {
      const double t = (degrees + (degrees == 0 ? off : -off)) * kPi / 180;
      const Point2 target = ellipse_offset::OffsetPointAt(e, r, {std::cos(t), std::sin(t)});
      // From the centre towards the target: inside the range for off > 0.
      const ParticleState s{0, 0, target.x, target.y};
      const std::optional<Contact> contact = FirstContact(e, r, range, s);
      EXPECT_EQ(contact.has_value(), off > 0) << degrees << " " << off;
      if (contact) {
        EXPECT_NEAR(contact->time, 1.0, 1e-12);
      }
    }
  }
}

// A particle on the offset curve up to rounding, as a bounce leaves it: moving into the curve it
// meets it at once; moving out of it, at the far end of its chord. Set past the curve by more than
// rounding, it is not met at once. A path along the curve's tangent at an arc's end, which
// crosses the curve's line there far behind the particle, meets nothing at once.
TEST(OffsetContactRounding, AParticleOnTheCurveMovingInMeetsItAtOnce) {
  const SidedEllipse e{{0, 0}, 1, 0.6, 1};
  const double r = 0.2;
  const Point2 cs{std::cos(1.0), std::sin(1.0)};
  const Point2 on = ellipse_offset::OffsetPointAt(e, r, cs);
  const Point2 n = ellipse_offset::UnitNormalAt(e, cs);
  const Point2 along{-n.y, n.x};
  for (const double past : {0.0, 1e-15, 4e-16, -1e-15}) {
    // Into the wall at 30 degrees to the normal.
    const ParticleState in{on.x - past * n.x, on.y - past * n.y,
                           -std::cos(0.5) * n.x + std::sin(0.5) * along.x,
                           -std::cos(0.5) * n.y + std::sin(0.5) * along.y};
    const std::optional<Contact> now = FirstContact(e, r, offset_contact::WholeTurn(), in);
    ASSERT_TRUE(now) << past;
    EXPECT_LE(now->time, 1e-14) << past;
    // The other way, out of it, it crosses the table.
    const ParticleState out{in.x, in.y, -in.vx, -in.vy};
    const std::optional<Contact> later = FirstContact(e, r, offset_contact::WholeTurn(), out);
    ASSERT_TRUE(later) << past;
    EXPECT_GT(later->time, 0.1) << past;
  }
  // Past the curve by 1e-6, moving in: that crossing lay behind, and is none at once.
  const ParticleState beyond{on.x - 1e-6 * n.x, on.y - 1e-6 * n.y, -n.x, -n.y};
  const std::optional<Contact> behind = FirstContact(e, r, offset_contact::WholeTurn(), beyond);
  EXPECT_TRUE(!behind || behind->time > 0.1);
  // On the line of a side that runs into the arc from 270 to 360 degrees of an ellipse about
  // (0.7, -0.7), at its upper end, moving up along it: the offset point over 0 degrees lies on
  // the path 0.7 behind.
  const SidedEllipse corner{{0.7, -0.7}, 0.3, 0.2, 1};
  const std::optional<Contact> tangent =
      FirstContact(corner, 1e-13, offset_contact::ArcParameters(270, 360), {1 - 1e-13, 0, 0, 1});
  EXPECT_FALSE(tangent);
}

// Faults are the search's: a particle at rest is 0/0, a value beyond the doubles an overflow.
TEST(OffsetContactFaults, RaiseAsTheSearchDoes) {
  const SidedEllipse e{{0, 0}, 1, 0.6, 1};
  EXPECT_THROW(FirstContact(e, 0.1, offset_contact::WholeTurn(), {0, 0, 0, 0}), EInvalidOp);
  EXPECT_THROW(FirstContact(e, 0.1, offset_contact::WholeTurn(), {1e308, 0, 1e308, 1}), EOverflow);
}

}  // namespace
