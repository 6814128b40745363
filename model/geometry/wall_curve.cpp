#include "model/geometry/wall_curve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/geometry/wall_geometry.h"

namespace wall_curve {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// The angle from direction a to direction b, in -pi..pi.
double AngleBetween(Point a, Point b) {
  return std::atan2(Cross(a, b), Dot(a, b));
}

}  // namespace

ArcRange ArcRangeOf(const Wall& wall) {
  const AngleSpan span = CounterClockwiseSpan(wall);
  return {span.alpha, span.beta};
}

bool ArcSeenWhole(const ArcRange& range) {
  return range.low >= 0.0 || (range.low >= -180.0 && range.high <= 180.0);
}

Curve CurveOf(const Wall& wall) {
  Curve c{};
  c.kind = wall.kind;
  const double* g = wall.geometry;
  if (wall.kind == Segment) {
    c.from = {g[0], g[1]};
    c.to = {g[2], g[3]};
    return c;
  }
  c.centre = {g[0], g[1]};
  c.rx = g[2];
  c.ry = g[3];
  if (wall.kind == Ellipse) {
    c.low = 0.0;
    c.high = 360.0;
    return c;
  }
  const ArcRange range = ArcRangeOf(wall);
  c.low = range.low;
  c.high = range.high;
  c.start = wall.startAngle;
  c.end = wall.endAngle;
  c.clockwise = wall.kind == ArcCW;
  return c;
}

bool IsConic(const Curve& c) {
  return c.kind == Ellipse || c.kind == ArcCCW || c.kind == ArcCW;
}

bool HasEnds(const Curve& c) {
  return c.kind == Segment || c.kind == ArcCCW || c.kind == ArcCW;
}

void CosSinDegrees(double degrees, double& cosine, double& sine) {
  const Point2 cs = ::CosSinDegrees(degrees);
  cosine = cs.x;
  sine = cs.y;
}

Point ConicPoint(const Curve& c, double degrees) {
  double cosine, sine;
  CosSinDegrees(degrees, cosine, sine);
  return {c.centre.x + c.rx * cosine, c.centre.y + c.ry * sine};
}

Point StartPoint(const Curve& c) {
  switch (c.kind) {
    case Segment:
      return c.from;
    case Ellipse:
      return ConicPoint(c, 0.0);
    default:
      return ConicPoint(c, c.start);
  }
}

Point EndPoint(const Curve& c) {
  switch (c.kind) {
    case Segment:
      return c.to;
    case Ellipse:
      return ConicPoint(c, 0.0);
    default:
      return ConicPoint(c, c.end);
  }
}

Point PointAt(const Curve& c, double u) {
  if (c.kind == Segment) {
    return {c.from.x + u * (c.to.x - c.from.x), c.from.y + u * (c.to.y - c.from.y)};
  }
  const double sweep = c.high - c.low;
  return ConicPoint(c, c.clockwise ? c.high - u * sweep : c.low + u * sweep);
}

Box BoxOf(const Curve& c) {
  const Point a = StartPoint(c);
  Box box{a.x, a.y, a.x, a.y};
  auto take = [&box](Point p) {
    box.minX = std::min(box.minX, p.x);
    box.minY = std::min(box.minY, p.y);
    box.maxX = std::max(box.maxX, p.x);
    box.maxY = std::max(box.maxY, p.y);
  };
  take(EndPoint(c));
  if (IsConic(c)) {
    // The extremes of a conic lie at the multiples of 90 degrees within its range.
    for (double t = 90.0 * std::ceil(c.low / 90.0); t <= c.high; t += 90.0) {
      take(ConicPoint(c, t));
    }
  }
  return box;
}

// Along a conic from angle a to angle b (degrees, counter-clockwise), with the centre at
// (cx, cy) relative to `about`: x dy - y dx integrates to
// cx ry (sin b - sin a) - cy rx (cos b - cos a) + rx ry (b - a in radians).
double DoubleArea(const Curve& c, Point about) {
  if (c.kind == Segment) {
    return Cross(Minus(c.from, about), Minus(c.to, about));
  }
  const Point centre = Minus(c.centre, about);
  double cosLow, sinLow, cosHigh, sinHigh;
  CosSinDegrees(c.low, cosLow, sinLow);
  CosSinDegrees(c.high, cosHigh, sinHigh);
  const double ccw = centre.x * c.ry * (sinHigh - sinLow) - centre.y * c.rx * (cosHigh - cosLow) +
                     c.rx * c.ry * (c.high - c.low) * kRadiansPerDegree;
  return c.clockwise ? -ccw : ccw;
}

double TurningAngle(const Curve& c, bool forward, Point p) {
  const double sense = forward ? 1.0 : -1.0;
  if (c.kind == Segment) {
    return sense * AngleBetween(Minus(c.from, p), Minus(c.to, p));
  }
  // Counter-clockwise pieces of at most 90 degrees; the chord of each turns as the arc does,
  // except that the arc turns once more round a point between the two.
  const double sweep = c.high - c.low;
  const int pieces = std::max(1, static_cast<int>(std::ceil(sweep / 90.0)));
  const double inside = ((p.x - c.centre.x) / c.rx) * ((p.x - c.centre.x) / c.rx) +
                        ((p.y - c.centre.y) / c.ry) * ((p.y - c.centre.y) / c.ry);
  double ccw = 0.0;
  Point q1 = ConicPoint(c, c.low);
  for (int k = 1; k <= pieces; ++k) {
    const Point q2 = ConicPoint(c, k == pieces ? c.high : c.low + sweep * k / pieces);
    // Which side of the chord p lies on decides both the chord's turn and the correction, so
    // that a point on or next to the chord (another loop may pass there) gets a whole turn from
    // the two together. (-0 is taken as 0: on the chord, left of it.)
    double side = Cross(Minus(q2, q1), Minus(p, q1));  // = Cross(q1 - p, q2 - p)
    side = side == 0.0 ? 0.0 : side;
    ccw += std::atan2(side, Dot(Minus(q1, p), Minus(q2, p)));
    if (inside < 1.0 && side < 0.0) {
      ccw += 2.0 * std::numbers::pi;
    }
    q1 = q2;
  }
  // Backward along an ArcCW is counter-clockwise.
  return (c.clockwise ? -sense : sense) * ccw;
}

}  // namespace wall_curve
