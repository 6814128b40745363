#include "model/geometry/wall_crossings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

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

// The value of b's implicit function, (x/rx)^2 + (y/ry)^2 - 1 in its frame, at the point of a
// at angle t (degrees).
double ImplicitAlong(const Curve& a, const Curve& b, double t) {
  const Point p = ConicPoint(a, t);
  const double x = (p.x - b.centre.x) / b.rx;
  const double y = (p.y - b.centre.y) / b.ry;
  return x * x + y * y - 1.0;
}

// Where value(t), which has the sign of b's implicit function at the point of a at angle t,
// changes sign for t from lo to hi: each such point of a whose place on b `onB` accepts.
// Sampled at 512 steps a turn and refined by bisection.
template <class Value, class OnB>
void SignChanges(const Curve& a, double lo, double hi, Value value, OnB onB,
                 std::vector<Meeting>& out) {
  const int steps = std::max(8, static_cast<int>(std::ceil((hi - lo) / 360.0 * 512.0)));
  double t0 = lo;
  double f0 = value(t0);
  for (int k = 1; k <= steps; ++k) {
    const double t1 = k == steps ? hi : lo + (hi - lo) * k / steps;
    const double f1 = value(t1);
    if (f0 == 0.0 || (f0 < 0.0) != (f1 < 0.0)) {
      double l = t0;
      double h = t1;
      const bool lowNegative = f0 < 0.0;
      for (int i = 0; i < 60 && f0 != 0.0; ++i) {
        const double m = 0.5 * (l + h);
        ((value(m) < 0.0) == lowNegative ? l : h) = m;
      }
      const double t = f0 == 0.0 ? t0 : 0.5 * (l + h);
      const Point p = ConicPoint(a, t);
      if (onB(t, p)) {
        out.push_back({p, Meeting::kCross});
      }
    }
    t0 = t1;
    f0 = f1;
  }
}

void ConicConic(const Curve& a, const Curve& b, double tolerance, std::vector<Meeting>& out) {
  const double slackA = SlackDegrees(a, tolerance);
  const double slackB = SlackDegrees(b, tolerance);
  // Beyond a's ends by the slack, so that an end touching b is found.
  const double lo = a.high - a.low >= 360.0 ? a.low : a.low - slackA;
  const double hi = a.high - a.low >= 360.0 ? a.high : a.high + slackA;
  SignChanges(
      a, lo, hi, [&](double t) { return ImplicitAlong(a, b, t); },
      [&](double, Point p) { return OnRange(b, AngleOf(b, p), slackB); }, out);
}

// An end of an arc: its angle in the counter-clockwise range (low or high), its direction from
// the centre in the conic's frame, and whether the arc runs on from it counter-clockwise.
struct ArcEnd {
  double degrees;
  Point unit;
  bool counterClockwise;
};

ArcEnd ArcEndOf(const Curve& c, bool atEnd) {
  // The range starts at an ArcCCW's start and at an ArcCW's end.
  const bool atLow = (c.kind == ArcCW) == atEnd;
  ArcEnd end{atLow ? c.low : c.high, {}, atLow};
  CosSinDegrees(end.degrees, end.unit.x, end.unit.y);
  return end;
}

// p minus the point of conic c at angle `from`, for p its point at angle `to`:
// 2 sin((to - from) / 2) times the tangent at the middle angle, without cancellation however near.
Point ConicChord(const Curve& c, double from, double to) {
  const double half = 0.5 * (to - from) / kDegreesPerRadian;
  const double middle = 0.5 * (to + from) / kDegreesPerRadian;
  const double twiceSine = 2.0 * std::sin(half);
  return {-c.rx * twiceSine * std::sin(middle), c.ry * twiceSine * std::cos(middle)};
}

// Where a point of conic c's ellipse lies seen from an end of the arc, given the chord from the
// joint there to the point: within a quarter turn of the joint and within half the gap between
// the arc's ends, on the side to which the arc runs on (kInto) or on the other (kAway); farther
// (kFar), its angle alone decides, for an arc round more than three quarters of its ellipse comes
// back to the other side. In the conic's frame the chord q from the joint's direction j turns
// counter-clockwise when j x q > 0; a product within its rounding puts the point at the joint,
// which is no meeting besides it.
enum class Side { kFar, kInto, kAway };

Side SideOf(const Curve& c, const ArcEnd& end, Point chord) {
  const Point q{chord.x / c.rx, chord.y / c.ry};
  const Point& j = end.unit;
  const Point p{j.x + q.x, j.y + q.y};
  const double reach = std::min(90.0, 0.5 * (360.0 - (c.high - c.low)));
  double cosine, sine;
  CosSinDegrees(reach, cosine, sine);
  if (Dot(j, p) <= cosine * std::hypot(p.x, p.y)) {
    return Side::kFar;
  }
  const double turn = Cross(j, q);
  if (std::fabs(turn) <= 4.0 * kEpsilon * (std::fabs(j.x * q.y) + std::fabs(j.y * q.x))) {
    return Side::kAway;
  }
  return (turn > 0.0) == end.counterClockwise ? Side::kInto : Side::kAway;
}

// Whether p, a point of arc c's ellipse, lies on the arc: by its angle, and near the joint `end`
// (the chord from the joint to p given) on the side to which the arc runs on.
bool OnArcBesideJoint(const Curve& c, const ArcEnd& end, Point p, Point chord, double slack) {
  return OnRange(c, AngleOf(c, p), slack) && SideOf(c, end, chord) != Side::kAway;
}

// Segments joined at an end: their lines meet there and nowhere else, unless they are one line,
// which they are within the tolerance when the far end of the shorter lies that close to the
// other's line; then they run along each other over the overlap of their extents, if any.
void SegmentSegmentAtJoint(const Curve& a, const Curve& b, double tolerance,
                           std::vector<Meeting>& out) {
  const Point d1 = Minus(a.to, a.from);
  const Point d2 = Minus(b.to, b.from);
  const double l1 = std::hypot(d1.x, d1.y);
  const double l2 = std::hypot(d2.x, d2.y);
  if (std::fabs(Cross(d1, d2)) > tolerance * std::max(l1, l2)) {
    return;
  }
  const double s1 = Dot(Minus(b.from, a.from), d1) / (l1 * l1);
  const double s2 = Dot(Minus(b.to, a.from), d1) / (l1 * l1);
  const double lo = std::max(0.0, std::min(s1, s2));
  const double hi = std::min(1.0, std::max(s1, s2));
  if ((hi - lo) * l1 > tolerance) {
    out.push_back({Along(a.from, d1, 0.5 * (lo + hi)), Meeting::kAlong});
  }
}

// A segment joined at one end to an end of an arc. From the segment's far end F towards the
// joint T, F + w (T - F) lies on the ellipse where a w^2 + 2 h w + c = 0 in the conic's frame,
// with a = |e|^2, c = |f|^2 - 1 for f = F and e = T - F scaled by the radii. The joint is the
// root w = 1, so the other is the product of the roots, c / a: no difference of nearly equal
// numbers, and no use of the joint's own small distance from the ellipse. Its rounding, from the
// scaled f and e (a relative 2 units each) through the squares, sums and the quotient, stays
// below `band`; within it the two roots are one, a tangent at the joint.
void SegmentConicAtJoint(const Curve& seg, const Curve& con, bool jointAtSegmentEnd,
                         bool jointAtConicEnd, double tolerance, std::vector<Meeting>& out) {
  const Point joint = jointAtSegmentEnd ? seg.to : seg.from;
  const Point far = jointAtSegmentEnd ? seg.from : seg.to;
  const Point d = Minus(joint, far);
  const Point f{(far.x - con.centre.x) / con.rx, (far.y - con.centre.y) / con.ry};
  const Point e{d.x / con.rx, d.y / con.ry};
  const double a = Dot(e, e);
  const double ff = Dot(f, f);
  const double w = (ff - 1.0) / a;
  const double band = 8.0 * kEpsilon * ((ff + 1.0) / a + std::fabs(w));
  // Beyond the joint, or at it, the exact decision; at the far end the tolerance, as elsewhere.
  if (w >= 1.0 - band || w < -tolerance / std::hypot(d.x, d.y)) {
    return;
  }
  const Point p = Along(far, d, w);
  const Point chord{(w - 1.0) * d.x, (w - 1.0) * d.y};
  if (OnArcBesideJoint(con, ArcEndOf(con, jointAtConicEnd), p, chord,
                       SlackDegrees(con, tolerance))) {
    out.push_back({p, Meeting::kCross});
  }
}

// Two circles joined at an end of each. The line of centres is their mirror, so they meet once
// more at the joint's mirror image, 2 beta from it across the line, where beta is the joint's
// distance off the line (signed). Within the rounding of beta (of the joint's point, of the
// direction of the line and of the product) the circles touch at the joint.
void CircleCircleAtJoint(const Curve& a, const Curve& b, const SharedJoint& joint, double tolerance,
                         std::vector<Meeting>& out) {
  const ArcEnd endA = ArcEndOf(a, joint.endOfA);
  const ArcEnd endB = ArcEndOf(b, joint.endOfB);
  const Point j = ConicPoint(a, endA.degrees);
  const Point d = Minus(b.centre, a.centre);
  const double distance = std::hypot(d.x, d.y);
  if (distance == 0.0) {
    return;  // concentric: joined, they are one circle, which SameConic takes
  }
  const Point u{d.x / distance, d.y / distance};
  const Point v = Minus(j, a.centre);
  const double beta = Cross(u, v);
  const double bound =
      8.0 * kEpsilon *
      (std::hypot(v.x, v.y) + std::fabs(a.centre.x) + std::fabs(a.centre.y) + a.rx);
  if (std::fabs(beta) <= bound) {
    return;
  }
  const Point chord{2.0 * beta * u.y, -2.0 * beta * u.x};
  const Point p{j.x + chord.x, j.y + chord.y};
  if (OnArcBesideJoint(a, endA, p, chord, SlackDegrees(a, tolerance)) &&
      OnArcBesideJoint(b, endB, p, chord, SlackDegrees(b, tolerance))) {
    out.push_back({p, Meeting::kCross});
  }
}

// b's implicit function along a, seen from a joint at angle t0 of a. The point of a a turn theta
// from the joint is, in a's frame, (j (1 - s^2) + 2 s j') / (1 + s^2) with s = tan(theta / 2),
// j the joint's direction and j' a quarter turn on from it; (1 + s^2)^2 times b's function there
// is the quartic |m0 + m1 s + m2 s^2|^2 - (1 + s^2)^2, where m0 = (joint - b's centre),
// m1 = 2 a's radii j' and m2 = (a's centre - b's centre - a's radii j), each over b's radii.
// Its constant term is b's function at the joint, 0 for the joint is a root: left out, the rest
// over s is the cubic k[0] + k[1] s + k[2] s^2 + k[3] s^3, and b's function is
// sin(theta/2) cos^3(theta/2) times it. A coefficient within its rounding (from the rounding of
// the joint's point and of the m's, and of the products) counts as 0: k[0] is 0 where a and b
// are tangent at the joint, and each further power of sin(theta/2) that divides out keeps a
// second root at the joint there, not next to it.
class JointQuartic {
 public:
  JointQuartic(const Curve& a, const Curve& b, const ArcEnd& end) : degrees_(end.degrees) {
    const Point& j = end.unit;
    const Point joint{a.centre.x + a.rx * j.x, a.centre.y + a.ry * j.y};
    const Point m0{(joint.x - b.centre.x) / b.rx, (joint.y - b.centre.y) / b.ry};
    const Point m1{-2.0 * a.rx * j.y / b.rx, 2.0 * a.ry * j.x / b.ry};
    const Point m2{(a.centre.x - b.centre.x - a.rx * j.x) / b.rx,
                   (a.centre.y - b.centre.y - a.ry * j.y) / b.ry};
    // The rounding of m0's and m2's coordinates, a few units of the numbers they are made of.
    const Point err{4.0 * kEpsilon * (std::fabs(a.centre.x) + a.rx + std::fabs(b.centre.x)) / b.rx,
                    4.0 * kEpsilon * (std::fabs(a.centre.y) + a.ry + std::fabs(b.centre.y)) / b.ry};
    auto size = [](Point p, Point q) { return std::fabs(p.x * q.x) + std::fabs(p.y * q.y); };
    auto spread = [&err](Point p) { return std::fabs(p.x) * err.x + std::fabs(p.y) * err.y; };
    k_[0] = 2.0 * Dot(m0, m1);
    k_[1] = Dot(m1, m1) + 2.0 * Dot(m0, m2) - 2.0;
    k_[2] = 2.0 * Dot(m1, m2);
    k_[3] = Dot(m2, m2) - 1.0;
    const double bounds[4] = {2.0 * spread(m1) + 8.0 * kEpsilon * size(m0, m1),
                              2.0 * (spread(m0) + spread(m2)) +
                                  8.0 * kEpsilon * (size(m1, m1) + 2.0 * size(m0, m2) + 2.0),
                              2.0 * spread(m1) + 8.0 * kEpsilon * size(m1, m2),
                              2.0 * spread(m2) + 8.0 * kEpsilon * (size(m2, m2) + 1.0)};
    order_ = 3;
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(k_[i]) > bounds[i]) {
        order_ = i;
        break;
      }
    }
    sense_ = end.counterClockwise ? 1.0 : -1.0;
  }

  // A number with the sign of b's function at the point of a at angle t, for t on a's side of
  // the joint (within a turn of it): sin(theta/2)^(order+1) times the sum of the k[i] from the
  // order on, each times sin^(i - order) cos^(3 - i) of theta/2. Nonzero at the joint itself.
  double operator()(double t) const {
    const double half = 0.5 * (t - degrees_) / kDegreesPerRadian;
    const double s = std::sin(half);
    const double c = std::cos(half);
    double sum = 0.0;
    double sPower = 1.0;
    for (int i = order_; i < 4; ++i) {
      double cPower = 1.0;
      for (int k = i; k < 3; ++k) {
        cPower *= c;
      }
      sum += k_[i] * sPower * cPower;
      sPower *= s;
    }
    // sin(theta/2) has the sign of the arc's sense here; its powers' signs follow.
    return (order_ % 2 == 0 ? sense_ : 1.0) * sum;
  }

 private:
  double degrees_;
  double k_[4];
  int order_;
  double sense_;
};

// Two conics, not both circles, joined at one or two ends: b's function along a with each
// joint's root divided out on the half of a nearer that joint, sampled from joint to joint or
// from the joint to a's far end and the slack beyond it.
void ConicConicAtJoints(const Curve& a, const Curve& b, std::span<const SharedJoint> joints,
                        double tolerance, std::vector<Meeting>& out) {
  const ArcEnd first = ArcEndOf(a, joints[0].endOfA);
  const JointQuartic fromFirst(a, b, first);
  const ArcEnd other = ArcEndOf(a, !joints[0].endOfA);
  const bool twoJoints = joints.size() > 1;
  const JointQuartic fromOther(a, b, other);
  const double slackA = SlackDegrees(a, tolerance);
  const double slackB = SlackDegrees(b, tolerance);
  double lo = a.low;
  double hi = a.high;
  if (!twoJoints) {
    (first.counterClockwise ? hi : lo) += first.counterClockwise ? slackA : -slackA;
  }
  const double middle = 0.5 * (a.low + a.high);
  const bool firstBelow = first.counterClockwise;
  auto value = [&](double t) {
    if (twoJoints && (t > middle) == firstBelow) {
      return fromOther(t);
    }
    return fromFirst(t);
  };
  struct BEnd {
    ArcEnd end;
    double degreesOnA;
  };
  BEnd ends[2]{};
  for (std::size_t k = 0; k < joints.size() && k < 2; ++k) {
    ends[k] = {ArcEndOf(b, joints[k].endOfB), ArcEndOf(a, joints[k].endOfA).degrees};
  }
  auto onB = [&](double t, Point p) {
    if (!OnRange(b, AngleOf(b, p), slackB)) {
      return false;
    }
    for (std::size_t k = 0; k < joints.size() && k < 2; ++k) {
      if (SideOf(b, ends[k].end, ConicChord(a, ends[k].degreesOnA, t)) == Side::kAway) {
        return false;
      }
    }
    return true;
  };
  SignChanges(a, lo, hi, value, onB, out);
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

std::vector<Meeting> MeetingsBesideJoints(const Curve& a, const Curve& b,
                                          std::span<const SharedJoint> joints, double tolerance) {
  std::vector<Meeting> out;
  const bool conicA = IsConic(a);
  const bool conicB = IsConic(b);
  if (!conicA && !conicB) {
    SegmentSegmentAtJoint(a, b, tolerance, out);
  } else if (!conicA || !conicB) {
    // A line meets a conic twice at most: two joints leave nothing else.
    if (joints.size() == 1) {
      const SharedJoint& j = joints[0];
      if (!conicA) {
        SegmentConicAtJoint(a, b, j.endOfA, j.endOfB, tolerance, out);
      } else {
        SegmentConicAtJoint(b, a, j.endOfB, j.endOfA, tolerance, out);
      }
    }
  } else if (Distance(a.centre, b.centre) <= tolerance && std::fabs(a.rx - b.rx) <= tolerance &&
             std::fabs(a.ry - b.ry) <= tolerance) {
    SameConic(a, b, tolerance, out);
  } else if (a.rx == a.ry && b.rx == b.ry) {
    // Two circles meet twice at most.
    if (joints.size() == 1) {
      CircleCircleAtJoint(a, b, joints[0], tolerance, out);
    }
  } else {
    ConicConicAtJoints(a, b, joints, tolerance, out);
  }
  // Where the general solution sees the same meeting (nearer to it than to any joint), it is told
  // at that point: the walls' own meeting, where a joint's ends stop short of each other by a
  // little, and the same digits as a meeting of walls with no joint.
  if (!out.empty()) {
    const std::vector<Meeting> general = Meetings(a, b, tolerance);
    for (Meeting& m : out) {
      double nearestJoint = std::numeric_limits<double>::infinity();
      for (const SharedJoint& j : joints) {
        nearestJoint =
            std::min(nearestJoint, Distance(m.at, j.endOfA ? EndPoint(a) : StartPoint(a)));
      }
      for (const Meeting& g : general) {
        if (g.how == m.how && Distance(g.at, m.at) < 0.5 * nearestJoint) {
          m.at = g.at;
          break;
        }
      }
    }
  }
  return out;
}

}  // namespace wall_curve
