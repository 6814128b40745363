#include "model/geometry/wall_crossings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace wall_curve {

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

Point Along(Point a, Point d, double u) {
  return {a.x + u * d.x, a.y + u * d.y};
}

double Distance(Point a, Point b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// The angle in degrees at which a conic passes through (or nearest to) p.
double AngleOf(const Curve& c, Point p) {
  return std::atan2((p.y - c.centre.y) / c.ry, (p.x - c.centre.x) / c.rx) * kDegreesPerRadian;
}

// Whether angle t (degrees) lies on the conic's range, within `slack` degrees of it.
bool OnRange(const Curve& c, double t, double slack) {
  if (c.high - c.low >= 360.0 - 2.0 * slack) {
    return true;
  }
  // t moved into low .. low + 360.
  double u = std::fmod(t - c.low, 360.0);
  if (u < 0.0) {
    u += 360.0;
  }
  return u <= c.high - c.low + slack || u >= 360.0 - slack;
}

// A tolerance along a curve turned into degrees of its angle (the smaller semi-axis is where an
// angle moves the point least).
double SlackDegrees(const Curve& c, double tolerance) {
  return tolerance / std::min(c.rx, c.ry) * kDegreesPerRadian;
}

// The real roots of a u^2 + 2 h u + c = 0 (a > 0); a discriminant within rounding of 0 counts as
// 0, a double root (`twice`), so that a tangent touching is kept.
int Roots(double a, double h, double c, double roots[2], bool& twice) {
  double discriminant = h * h - a * c;
  twice = std::fabs(discriminant) <= 8.0 * kEpsilon * (h * h + std::fabs(a * c));
  if (twice) {
    discriminant = 0.0;
  } else if (discriminant < 0.0) {
    return 0;
  }
  // The root of the larger magnitude first, the other from the product of the two, so that
  // neither loses its digits to cancellation.
  const double q = -(h + std::copysign(std::sqrt(discriminant), h));
  if (q == 0.0) {
    roots[0] = 0.0;
    return 1;
  }
  roots[0] = q / a;
  roots[1] = c / q;
  return 2;
}

void SegmentSegment(const Curve& a, const Curve& b, double tolerance, std::vector<Meeting>& out) {
  const Point d1 = Minus(a.to, a.from);
  const Point d2 = Minus(b.to, b.from);
  const double l1 = std::hypot(d1.x, d1.y);
  const double l2 = std::hypot(d2.x, d2.y);
  const Point w = Minus(b.from, a.from);
  const double denominator = Cross(d1, d2);
  if (std::fabs(denominator) <= 4.0 * kEpsilon * l1 * l2) {
    // Parallel: they meet only when on one line, along the overlap of their extents on it.
    if (std::fabs(Cross(d1, w)) > tolerance * l1) {
      return;
    }
    const double s1 = Dot(w, d1) / (l1 * l1);
    const double s2 = Dot(Minus(b.to, a.from), d1) / (l1 * l1);
    const double lo = std::max(0.0, std::min(s1, s2));
    const double hi = std::min(1.0, std::max(s1, s2));
    if ((hi - lo) * l1 > tolerance) {
      out.push_back({Along(a.from, d1, 0.5 * (lo + hi)), Meeting::kAlong});
    } else if ((hi - lo) * l1 >= -tolerance) {
      out.push_back({Along(a.from, d1, 0.5 * (lo + hi)), Meeting::kTouch});
    }
    return;
  }
  const double s = Cross(w, d2) / denominator;
  const double t = Cross(w, d1) / denominator;
  const double m1 = tolerance / l1;
  const double m2 = tolerance / l2;
  if (s >= -m1 && s <= 1.0 + m1 && t >= -m2 && t <= 1.0 + m2) {
    out.push_back({Along(a.from, d1, s), Meeting::kCross});
  }
}

// The segment in the conic's own frame, where the conic is the unit circle: from + u d with
// |from + u d|^2 = 1.
void SegmentConic(const Curve& seg, const Curve& con, double tolerance, std::vector<Meeting>& out) {
  const Point d = Minus(seg.to, seg.from);
  const double length = std::hypot(d.x, d.y);
  const Point f{(seg.from.x - con.centre.x) / con.rx, (seg.from.y - con.centre.y) / con.ry};
  const Point e{d.x / con.rx, d.y / con.ry};
  double roots[2];
  bool twice = false;
  const int n = Roots(Dot(e, e), Dot(f, e), Dot(f, f) - 1.0, roots, twice);
  const double margin = tolerance / length;
  const double slack = SlackDegrees(con, tolerance);
  for (int k = 0; k < n; ++k) {
    const double u = roots[k];
    if (u < -margin || u > 1.0 + margin) {
      continue;
    }
    const Point p = Along(seg.from, d, u);
    if (OnRange(con, AngleOf(con, p), slack)) {
      out.push_back({p, twice ? Meeting::kTouch : Meeting::kCross});
    }
  }
}

// Two arcs of one conic meet along the angles they share.
void SameConic(const Curve& a, const Curve& b, double tolerance, std::vector<Meeting>& out) {
  const double slack = SlackDegrees(a, tolerance);
  for (double shift : {-360.0, 0.0, 360.0}) {
    const double lo = std::max(a.low, b.low + shift);
    const double hi = std::min(a.high, b.high + shift);
    if (hi - lo > slack) {
      out.push_back({ConicPoint(a, 0.5 * (lo + hi)), Meeting::kAlong});
    }
  }
}

void CircleCircle(const Curve& a, const Curve& b, double tolerance, std::vector<Meeting>& out) {
  const Point d = Minus(b.centre, a.centre);
  const double distance = std::hypot(d.x, d.y);
  const double r1 = a.rx;
  const double r2 = b.rx;
  if (distance <= tolerance) {
    if (std::fabs(r1 - r2) <= tolerance) {
      SameConic(a, b, tolerance, out);
    }
    return;
  }
  // Along the line of centres at x from a's, and y off it: x^2 + y^2 = r1^2.
  const double x = (distance * distance + r1 * r1 - r2 * r2) / (2.0 * distance);
  double y2 = r1 * r1 - x * x;
  const bool touch = std::fabs(y2) <= 8.0 * kEpsilon * r1 * r1;
  if (y2 < 0.0 || touch) {
    // Apart by more than the tolerance, or one within the other.
    if (distance > r1 + r2 + tolerance || distance < std::fabs(r1 - r2) - tolerance) {
      return;
    }
    y2 = 0.0;
  }
  const double y = std::sqrt(y2);
  const Point unit{d.x / distance, d.y / distance};
  const double slackA = SlackDegrees(a, tolerance);
  const double slackB = SlackDegrees(b, tolerance);
  for (double side : {1.0, -1.0}) {
    const Point p{a.centre.x + x * unit.x - side * y * unit.y,
                  a.centre.y + x * unit.y + side * y * unit.x};
    if (OnRange(a, AngleOf(a, p), slackA) && OnRange(b, AngleOf(b, p), slackB)) {
      out.push_back({p, y == 0.0 ? Meeting::kTouch : Meeting::kCross});
    }
    if (y == 0.0) {
      break;
    }
  }
}

// Where the implicit function of b, (x/rx)^2 + (y/ry)^2 - 1 in its frame, changes sign along a.
void ConicConic(const Curve& a, const Curve& b, double tolerance, std::vector<Meeting>& out) {
  auto f = [&a, &b](double t) {
    const Point p = ConicPoint(a, t);
    const double x = (p.x - b.centre.x) / b.rx;
    const double y = (p.y - b.centre.y) / b.ry;
    return x * x + y * y - 1.0;
  };
  const double slackA = SlackDegrees(a, tolerance);
  const double slackB = SlackDegrees(b, tolerance);
  // Beyond a's ends by the slack, so that an end touching b is found.
  const double lo = a.high - a.low >= 360.0 ? a.low : a.low - slackA;
  const double hi = a.high - a.low >= 360.0 ? a.high : a.high + slackA;
  const int steps = std::max(8, static_cast<int>(std::ceil((hi - lo) / 360.0 * 512.0)));
  double t0 = lo;
  double f0 = f(t0);
  for (int k = 1; k <= steps; ++k) {
    const double t1 = k == steps ? hi : lo + (hi - lo) * k / steps;
    const double f1 = f(t1);
    if (f0 == 0.0 || (f0 < 0.0) != (f1 < 0.0)) {
      double l = t0;
      double h = t1;
      const bool lowNegative = f0 < 0.0;
      for (int i = 0; i < 60 && f0 != 0.0; ++i) {
        const double m = 0.5 * (l + h);
        ((f(m) < 0.0) == lowNegative ? l : h) = m;
      }
      const double t = f0 == 0.0 ? t0 : 0.5 * (l + h);
      const Point p = ConicPoint(a, t);
      if (OnRange(b, AngleOf(b, p), slackB)) {
        out.push_back({p, Meeting::kCross});
      }
    }
    t0 = t1;
    f0 = f1;
  }
}

}  // namespace

std::vector<Meeting> Meetings(const Curve& a, const Curve& b, double tolerance) {
  std::vector<Meeting> out;
  const bool conicA = IsConic(a);
  const bool conicB = IsConic(b);
  if (!conicA && !conicB) {
    SegmentSegment(a, b, tolerance, out);
  } else if (!conicA) {
    SegmentConic(a, b, tolerance, out);
  } else if (!conicB) {
    SegmentConic(b, a, tolerance, out);
  } else if (a.rx == a.ry && b.rx == b.ry) {
    CircleCircle(a, b, tolerance, out);
  } else if (Distance(a.centre, b.centre) <= tolerance && std::fabs(a.rx - b.rx) <= tolerance &&
             std::fabs(a.ry - b.ry) <= tolerance) {
    SameConic(a, b, tolerance, out);
  } else {
    ConicConic(a, b, tolerance, out);
  }
  return out;
}

}  // namespace wall_curve
