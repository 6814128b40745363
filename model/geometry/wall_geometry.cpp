#include "model/geometry/wall_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// +1 counter-clockwise, -1 clockwise.
double Turning(const Wall& wall) {
  return RunsClockwise(wall) ? -1.0 : 1.0;
}

// The arc's sweep in degrees, in its direction of travel.
double SweepDegrees(const Wall& wall) {
  const AngleSpan span = CounterClockwiseSpan(wall);
  return span.beta - span.alpha;
}

// ---- Arc length along an ellipse of semi-axes a, b as a function of the angle t -------------
// The speed at angle t is |d/dt (a cos t, b sin t)| = sqrt(a^2 sin^2 t + b^2 cos^2 t); its
// integral from 0 is an incomplete elliptic integral of the second kind.

double Speed(double a, double b, double t) {
  return std::hypot(a * std::sin(t), b * std::cos(t));
}

// Carlson's symmetric elliptic integrals by his duplication algorithm: each step moves x, y, z
// closer together by a factor 4, and once they agree within kTolerance a series of the fifth
// order gives the rest with a truncation error of about kTolerance^6, far below rounding.
// (The library's std::ellint_2 stops a few digits short of double precision.)
constexpr double kTolerance = 1e-3;

// RF(x, y, z) = 1/2 integral over [0, inf) of dt / sqrt((t + x)(t + y)(t + z)).
double CarlsonRF(double x, double y, double z) {
  double mean = 0.0;
  double dx = 0.0, dy = 0.0, dz = 0.0;
  for (;;) {
    const double sx = std::sqrt(x), sy = std::sqrt(y), sz = std::sqrt(z);
    const double lambda = sx * (sy + sz) + sy * sz;
    x = 0.25 * (x + lambda);
    y = 0.25 * (y + lambda);
    z = 0.25 * (z + lambda);
    mean = (x + y + z) / 3.0;
    dx = (mean - x) / mean;
    dy = (mean - y) / mean;
    dz = (mean - z) / mean;
    if (std::max({std::fabs(dx), std::fabs(dy), std::fabs(dz)}) < kTolerance) {
      break;
    }
  }
  const double e2 = dx * dy - dz * dz;
  const double e3 = dx * dy * dz;
  return (1.0 + (e2 / 24.0 - 0.1 - 3.0 / 44.0 * e3) * e2 + e3 / 14.0) / std::sqrt(mean);
}

// RD(x, y, z) = 3/2 integral over [0, inf) of dt / sqrt((t + x)(t + y)(t + z)^3).
double CarlsonRD(double x, double y, double z) {
  double sum = 0.0;
  double factor = 1.0;
  double mean = 0.0;
  double dx = 0.0, dy = 0.0, dz = 0.0;
  for (;;) {
    const double sx = std::sqrt(x), sy = std::sqrt(y), sz = std::sqrt(z);
    const double lambda = sx * (sy + sz) + sy * sz;
    sum += factor / (sz * (z + lambda));
    factor *= 0.25;
    x = 0.25 * (x + lambda);
    y = 0.25 * (y + lambda);
    z = 0.25 * (z + lambda);
    mean = 0.2 * (x + y + 3.0 * z);
    dx = (mean - x) / mean;
    dy = (mean - y) / mean;
    dz = (mean - z) / mean;
    if (std::max({std::fabs(dx), std::fabs(dy), std::fabs(dz)}) < kTolerance) {
      break;
    }
  }
  const double ea = dx * dy;
  const double eb = dz * dz;
  const double ec = ea - eb;
  const double ed = ea - 6.0 * eb;
  const double ee = ed + ec + ec;
  const double c3 = 9.0 / 22.0;
  const double c4 = 3.0 / 26.0;
  const double series = 1.0 + ed * (-3.0 / 14.0 + 0.25 * c3 * ed - 1.5 * c4 * dz * ee) +
                        dz * (ee / 6.0 + dz * (-c3 * ec + dz * c4 * ea));
  return 3.0 * sum + factor * series / (mean * std::sqrt(mean));
}

// The elliptic integral of the second kind E(phi, k), phi in 0..pi/2, of the modulus k with
// k^2 = 1 - ratio^2: E = s RF(c^2, y, 1) - k^2 s^3 RD(c^2, y, 1) / 3, where s = sin phi,
// c = cos phi and y = 1 - k^2 s^2 = c^2 + ratio^2 s^2, formed without cancellation.
double EllipticE(double phi, double ratio, bool complete) {
  const double s = complete ? 1.0 : std::sin(phi);
  const double c = complete ? 0.0 : std::cos(phi);
  const double k2 = (1.0 - ratio) * (1.0 + ratio);
  const double c2 = c * c;
  const double y = c2 + ratio * ratio * s * s;
  return s * CarlsonRF(c2, y, 1.0) - k2 * s * s * s * CarlsonRD(c2, y, 1.0) / 3.0;
}

// From angle 0 to pi/2: max(a, b) E(k), k^2 = 1 - (minor / major)^2.
double QuarterArc(double a, double b) {
  return std::max(a, b) * EllipticE(kHalfPi, std::min(a, b) / std::max(a, b), true);
}

// From angle 0 to x, for x in 0..pi/2. With b >= a the squared speed is b^2 (1 - k^2 sin^2 t),
// so the length is b E(x, k); with a > b it is a^2 (1 - k^2 cos^2 t), and the length is the
// quarter less the part from x to pi/2, a (E(k) - E(pi/2 - x, k)).
double ArcWithinQuarter(double a, double b, double x) {
  if (b >= a) {
    return b * EllipticE(x, a / b, false);
  }
  return QuarterArc(a, b) - a * EllipticE(kHalfPi - x, b / a, false);
}

// From angle 0 to any angle t (radians). The speed has period pi and is symmetric about pi/2, so
// every quarter is as long as the first, and the odd quarters run through it backwards.
double ArcFromZero(double a, double b, double t) {
  const double quarters = std::floor(t / kHalfPi);
  const double rest = std::clamp(t - quarters * kHalfPi, 0.0, kHalfPi);
  const double quarter = QuarterArc(a, b);
  const bool odd = std::fmod(std::fabs(quarters), 2.0) == 1.0;
  const double within =
      odd ? quarter - ArcWithinQuarter(a, b, kHalfPi - rest) : ArcWithinQuarter(a, b, rest);
  return quarters * quarter + within;
}

// The arc length of a turn by `delta` radians (any sign) from the wall's first end, in its
// direction of travel.
double ArcOfTurn(const Wall& wall, double delta) {
  const double a = wall.geometry[2];
  const double b = wall.geometry[3];
  if (IsCircle(wall)) {
    return a * delta;
  }
  const double start = WallStartDegrees(wall) * kRadiansPerDegree;
  if (RunsClockwise(wall)) {
    return ArcFromZero(a, b, start) - ArcFromZero(a, b, start - delta);
  }
  return ArcFromZero(a, b, start + delta) - ArcFromZero(a, b, start);
}

// The inverse of ArcOfTurn for an ellipse that is no circle: whole perimeters are split off, and
// the rest solved by Newton's method kept inside a shrinking bracket, the length being monotonic
// in the turn with a slope (the speed) between the semi-axes.
double TurnOfArc(const Wall& wall, double arcLength) {
  const double a = wall.geometry[2];
  const double b = wall.geometry[3];
  const double perimeter = 4.0 * QuarterArc(a, b);
  const double turns = std::floor(arcLength / perimeter);
  const double rest = arcLength - turns * perimeter;
  const double start = WallStartDegrees(wall) * kRadiansPerDegree;
  const double turning = Turning(wall);
  double low = 0.0;
  double high = kTwoPi;
  double delta = rest / perimeter * kTwoPi;
  for (int step = 0; step < 100; ++step) {
    const double error = ArcOfTurn(wall, delta) - rest;
    if (error == 0.0) {
      break;
    }
    (error < 0.0 ? low : high) = delta;
    const double next = delta - error / Speed(a, b, start + turning * delta);
    const double bisected = low + 0.5 * (high - low);
    const double chosen = next > low && next < high ? next : bisected;
    if (chosen == delta || high - low <= 4.0 * std::numeric_limits<double>::epsilon() * kTwoPi) {
      break;
    }
    delta = chosen;
  }
  return turns * kTwoPi + delta;
}

// The angle in degrees of the point at arc length s along an ellipse or arc.
double DegreesAt(const Wall& wall, double arcLength) {
  const double turn = IsCircle(wall) ? arcLength / wall.geometry[2] : TurnOfArc(wall, arcLength);
  return WallStartDegrees(wall) + Turning(wall) * (turn * kDegreesPerRadian);
}

// The segment's length, from its first end's direction.
double SegmentLength(const Wall& wall) {
  const Point2 d = SegmentDirection(wall);
  return std::hypot(d.x, d.y);
}

Point2 Unit(double x, double y) {
  const double length = std::hypot(x, y);
  return {x / length, y / length};
}

}  // namespace

Point2 CosSinDegrees(double degrees) {
  double reduced = std::fmod(degrees, 360.0);  // exact
  if (reduced < 0.0) {
    reduced += 360.0;
  }
  const double quadrant = std::floor(reduced / 90.0);  // 0 to 4
  const double rest = reduced - 90.0 * quadrant;       // exact: both terms within a factor 2
  double c = 1.0;
  double s = 0.0;
  if (rest != 0.0) {
    c = std::cos(rest * (std::numbers::pi / 180.0));
    s = std::sin(rest * (std::numbers::pi / 180.0));
  }
  switch (static_cast<int>(quadrant) & 3) {
    case 0:
      return {c, s};
    case 1:
      return {-s, c};
    case 2:
      return {-c, -s};
    default:
      return {s, -c};
  }
}

double WallStartDegrees(const Wall& wall) {
  return wall.kind == Ellipse ? 0.0 : wall.startAngle;
}

ArcTurns ArcTurnsPlusWholeTurn(const Wall& wall) {
  return {wall.endAngle - wall.startAngle + 360, wall.startAngle - wall.endAngle + 360};
}

namespace {

Point2 ConicPoint(const Wall& wall, double degrees) {
  const double* g = wall.geometry;
  const Point2 cs = CosSinDegrees(degrees);
  return {g[0] + g[2] * cs.x, g[1] + g[3] * cs.y};
}

double EndDegrees(const Wall& wall) {
  return wall.kind == Ellipse ? 0.0 : wall.endAngle;
}

}  // namespace

Point2 WallStart(const Wall& wall) {
  const double* g = wall.geometry;
  return wall.kind == Segment ? Point2{g[0], g[1]} : ConicPoint(wall, WallStartDegrees(wall));
}

Point2 WallEnd(const Wall& wall) {
  const double* g = wall.geometry;
  return wall.kind == Segment ? Point2{g[2], g[3]} : ConicPoint(wall, EndDegrees(wall));
}

WallEndFrame EndFrameOf(const Wall& wall, WallEndpoint end) {
  const bool first = end == WallEndpoint::First;
  if (wall.kind == Segment) {
    return {first ? WallStart(wall) : WallEnd(wall), SegmentDirection(wall), SegmentNormal(wall)};
  }
  const double sigma = wall.side;
  const double* g = wall.geometry;
  const Point2 cs = CosSinDegrees(first ? WallStartDegrees(wall) : EndDegrees(wall));
  // The counter-clockwise tangent at angle t is (-rx sin t, ry cos t); the inward normal of the
  // ellipse is -(cos t / rx, sin t / ry), here scaled by rx ry > 0, and side -1 (an obstacle)
  // turns it outward.
  const double turning = Turning(wall);
  return {{g[0] + g[2] * cs.x, g[1] + g[3] * cs.y},
          {turning * -g[2] * cs.y, turning * g[3] * cs.x},
          {-sigma * g[3] * cs.x, -sigma * g[2] * cs.y}};
}

double WallLength(const Wall& wall) {
  if (wall.kind == Segment) {
    return SegmentLength(wall);
  }
  return ArcOfTurn(wall, SweepDegrees(wall) * kRadiansPerDegree);
}

Point2 WallPointAt(const Wall& wall, double arcLength) {
  if (wall.kind == Segment) {
    const Point2 d = SegmentDirection(wall);
    const double u = arcLength / SegmentLength(wall);
    return {wall.geometry[0] + d.x * u, wall.geometry[1] + d.y * u};
  }
  return ConicPoint(wall, DegreesAt(wall, arcLength));
}

Point2 WallUnitNormalAt(const Wall& wall, double arcLength) {
  if (wall.kind == Segment) {
    const Point2 n = SegmentNormal(wall);
    return Unit(n.x, n.y);
  }
  const Point2 cs = CosSinDegrees(DegreesAt(wall, arcLength));
  const double sigma = wall.side;
  return Unit(-sigma * wall.geometry[3] * cs.x, -sigma * wall.geometry[2] * cs.y);
}

Point2 WallUnitTangentAt(const Wall& wall, double arcLength) {
  if (wall.kind == Segment) {
    const Point2 d = SegmentDirection(wall);
    return Unit(d.x, d.y);
  }
  const Point2 cs = CosSinDegrees(DegreesAt(wall, arcLength));
  const double turning = Turning(wall);
  return Unit(turning * -wall.geometry[2] * cs.y, turning * wall.geometry[3] * cs.x);
}

double WallCurvatureAt(const Wall& wall, double arcLength) {
  if (wall.kind == Segment) {
    return 0.0;
  }
  const double a = wall.geometry[2];
  const double b = wall.geometry[3];
  // a b / speed^3 for the curve (a cos t, b sin t), whose centre of curvature lies inside.
  const Point2 cs = CosSinDegrees(DegreesAt(wall, arcLength));
  const double speed = std::hypot(a * cs.y, b * cs.x);
  return wall.side * (a * b / (speed * speed * speed));
}

double WallArcLengthTo(const Wall& wall, Point2 onWall) {
  const double* g = wall.geometry;
  if (wall.kind == Segment) {
    const Point2 d = SegmentDirection(wall);
    return ((onWall.x - g[0]) * d.x + (onWall.y - g[1]) * d.y) / SegmentLength(wall);
  }
  const double degrees =
      std::atan2((onWall.y - g[1]) / g[3], (onWall.x - g[0]) / g[2]) * kDegreesPerRadian;
  // The turn from the first end, brought within half a turn of the arc's middle.
  const double middle = wall.kind == Ellipse ? 180.0 : 0.5 * SweepDegrees(wall);
  double turn = std::fmod(Turning(wall) * (degrees - WallStartDegrees(wall)), 360.0);
  if (turn < middle - 180.0) {
    turn += 360.0;
  } else if (turn >= middle + 180.0) {
    turn -= 360.0;
  }
  return ArcOfTurn(wall, turn * kRadiansPerDegree);
}
