#include "model/search/offset_contact.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "model/geometry/arc_range.h"
#include "model/geometry/wall_geometry.h"
#include "runtime/checked_math.h"

namespace offset_contact {

namespace {

using ellipse_offset::SidedEllipse;

constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = 0.5 * std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// Up to rounding on the far side of the offset curve: the crossing behind the particle within
// 2^-36 of 1 + |x| + |y| of it, as OnTheLine of the search's segments measures closeness, beyond
// the rounding of a bounce's point and of the curve itself. (The crossing itself, not the
// distance across the curve: a path along the curve crosses it far behind.)
constexpr double kOnTheCurve = 0x1p-36;

// A parameter t as a quarter turn and the rest, t = quarter pi / 2 + phi with |phi| at most
// about pi / 4: near the ends of the axes, where the arcs of tables end and meet other walls,
// phi keeps the digits that t itself, up to 2 pi, would round away (an ulp of 2 pi is 9e-16,
// as much as the normal's whole rounding may be).
struct Angle {
  int quarter;
  double phi;

  double Theta() const { return quarter * kHalfPi + phi; }
};

// The angle whose cos and sin are proportional to (c, s), not both 0.
Angle AngleOf(double c, double s) {
  // The quarter of the larger component, whose direction is then turned back by it exactly.
  int quarter;
  double x, y;
  if (std::fabs(c) >= std::fabs(s)) {
    quarter = c >= 0.0 ? 0 : 2;
    x = c >= 0.0 ? c : -c;
    y = c >= 0.0 ? s : -s;
  } else {
    quarter = s > 0.0 ? 1 : -1;
    x = s > 0.0 ? s : -s;
    y = s > 0.0 ? -c : c;
  }
  return {quarter, std::atan2(y, x)};
}

// The angle nearest to t in its quarter's form.
Angle AngleNear(double theta) {
  const double quarter = std::nearbyint(theta / kHalfPi);
  return {static_cast<int>(quarter), theta - quarter * kHalfPi};
}

// cos and sin of the angle, the quarter turns exact.
Point2 CosSin(Angle a) {
  const double c = std::cos(a.phi);
  const double s = std::sin(a.phi);
  switch (a.quarter & 3) {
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

// The offset point over one parameter, from the particle, and g there.
struct Sample {
  Angle angle;
  double theta;    // angle.Theta(), for ordering
  double c, s;     // its cos and sin
  double speed;    // the ellipse's there
  double inverse;  // 1 / speed
  double dx, dy;   // the offset point less the particle's position
  double g;        // (O - p) x v
};

// A parameter of the offset curve near the particle, from which the path's g is worked out as
// g(t) = (O(t) - O(tf)) x v + (O(tf) - p) x v, the difference of the offset points by the
// differences of their cosines, sines and speeds, each a product of sines of half the
// parameters' difference: exact up to rounding of itself however near t lies to tf. Near a chord
// of a path that leaves the curve at a small angle psi, g differs from its extreme by less than
// the chord's sagitta, about psi^2 rho / 2 (rho the radius of curvature): below the rounding of
// the coordinates where psi is below 1e-7 or so, where g worked out directly is lost to that
// rounding, and its root with it.
struct Reference {
  bool used = false;
  Angle angle{0, 0.0};
  double c = 1.0, s = 0.0;    // cos and sin of the angle
  double speed = 1.0;         // the ellipse's there
  double ox = 0.0, oy = 0.0;  // O(tf) - p
  double cross = 0.0;         // (O(tf) - p) x v
};

// One path against one ellipse's offset curve.
struct Path {
  const SidedEllipse& e;
  double r;
  double qx, qy;  // from the particle to the ellipse's centre
  double vx, vy;
  Reference ref;
  // Semi-axes whose squares, and their sums, neither overflow nor underflow: the ellipse's speed
  // by a square root alone.
  bool plain = false;

  double SpeedAt(double c, double s) const {
    return plain ? std::sqrt((e.rx * s) * (e.rx * s) + (e.ry * c) * (e.ry * c))
                 : std::hypot(e.rx * s, e.ry * c);
  }

  Sample At(Angle angle) const {
    Sample a;
    a.angle = angle;
    a.theta = angle.Theta();
    const Point2 cs = CosSin(angle);
    a.c = cs.x;
    a.s = cs.y;
    // The unit normal to the particle's side is -side (ry c, rx s) / speed, so that the offset
    // point is (c (rx - along ry), s (ry - along rx)) from the centre.
    const double speed = SpeedAt(a.c, a.s);
    a.speed = speed;
    a.inverse = 1.0 / speed;
    const double along = e.sigma * r * a.inverse;
    if (!ref.used) {
      a.dx = qx + a.c * (e.rx - along * e.ry);
      a.dy = qy + a.s * (e.ry - along * e.rx);
      a.g = a.dx * vy - a.dy * vx;
      return a;
    }
    // cos t - cos tf = -2 sin(m) sin(h), sin t - sin tf = 2 cos(m) sin(h), with m and h half the
    // sum and the difference; speed^2 - speed_f^2 = (rx^2 - ry^2) sin(t - tf) sin(t + tf).
    const double difference =
        (angle.quarter - ref.angle.quarter) * kHalfPi + (angle.phi - ref.angle.phi);
    const double sum = a.theta + ref.angle.Theta();
    const double half = std::sin(0.5 * difference);
    const double dc = -2.0 * std::sin(0.5 * sum) * half;
    const double ds = 2.0 * std::cos(0.5 * sum) * half;
    const double dSpeed =
        (e.rx - e.ry) * (e.rx + e.ry) * std::sin(difference) * std::sin(sum) / (speed + ref.speed);
    const double bend = e.sigma * r * dSpeed / (speed * ref.speed);  // along_f - along
    const double ddx = dc * (e.rx - along * e.ry) + ref.c * e.ry * bend;
    const double ddy = ds * (e.ry - along * e.rx) + ref.s * e.rx * bend;
    a.dx = ref.ox + ddx;
    a.dy = ref.oy + ddy;
    a.g = (ddx * vy - ddy * vx) + ref.cross;
    return a;
  }

  // g'(t) = (1 - side r k) (E' x v), with E' = (-rx s, ry c) and k = rx ry / speed^3.
  double Slope(const Sample& a) const {
    const double cube = a.inverse * a.inverse * a.inverse;
    const double stretch = 1.0 - e.sigma * r * (e.rx * e.ry * cube);
    return stretch * (-e.rx * a.s * vy - e.ry * a.c * vx);
  }

  // g worked out from the offset point at `angle`; with `onIt`, the particle taken as on the
  // curve there.
  void ReferTo(Angle angle, bool onIt) {
    ref.used = false;
    const Sample at = At(angle);
    ref.used = true;
    ref.angle = angle;
    ref.c = at.c;
    ref.s = at.s;
    ref.speed = at.speed;
    ref.ox = onIt ? 0.0 : at.dx;
    ref.oy = onIt ? 0.0 : at.dy;
    ref.cross = onIt ? 0.0 : at.g;
  }

  // The root of g between two samples of opposite signs (or one of them 0), where g is
  // monotonic: Newton's method from `guess` (taken within the bracket by whole turns, else the
  // secant's point), the parameter measured within the quarter of its start (so within half a
  // turn of an axis, which keeps an ulp of it below 2.3e-16), with bisection wherever a step
  // would leave the bracket or does not at least halve the step before it.
  Sample Root(Sample low, Sample high, double guess) const {
    if (low.g == 0.0) {
      return low;
    }
    if (high.g == 0.0) {
      return high;
    }
    guess += kTwoPi * std::nearbyint((0.5 * (low.theta + high.theta) - guess) / kTwoPi);
    if (!(guess > low.theta && guess < high.theta)) {
      guess = low.theta + (high.theta - low.theta) * (low.g / (low.g - high.g));
    }
    const Angle start = AngleNear(guess);
    const int quarter = start.quarter;
    // The ends in the start's measure (an end in another quarter has it from its parameter).
    double lowPhi = low.angle.quarter == quarter ? low.angle.phi : low.theta - quarter * kHalfPi;
    double highPhi =
        high.angle.quarter == quarter ? high.angle.phi : high.theta - quarter * kHalfPi;
    const bool lowNegative = low.g < 0.0;
    Sample a = At(start);
    double step = highPhi - lowPhi;
    double stepBefore = step;
    bool converged = false;
    for (int i = 0; i < 100 && a.g != 0.0; ++i) {
      if ((a.g < 0.0) == lowNegative) {
        low = a;
        lowPhi = a.angle.phi;
      } else {
        high = a;
        highPhi = a.angle.phi;
      }
      // (A slope of 0, at a cusp or a tangent, leaves no Newton step: NaN, and bisection.)
      const double slope = Slope(a);
      const double newton =
          slope != 0.0 ? a.angle.phi - a.g / slope : std::numeric_limits<double>::quiet_NaN();
      const double tolerance =
          2.0 * std::numeric_limits<double>::epsilon() * std::fmax(0x1p-20, std::fabs(newton));
      if (std::fabs(newton - a.angle.phi) <= tolerance) {
        converged = true;  // a is within Newton's step of the root
        break;
      }
      if (!(highPhi - lowPhi > tolerance)) {
        break;
      }
      double next;
      if (newton > lowPhi && newton < highPhi &&
          std::fabs(2.0 * (a.angle.phi - newton)) <= std::fabs(stepBefore)) {
        next = newton;
      } else {
        next = lowPhi + 0.5 * (highPhi - lowPhi);
      }
      stepBefore = step;
      step = next - a.angle.phi;
      a = At({quarter, next});
    }
    if (!converged) {
      const Sample& end = std::fabs(low.g) < std::fabs(high.g) ? low : high;
      if (std::fabs(end.g) < std::fabs(a.g)) {
        a = end;
      }
    }
    return a;
  }
};

// The parameters in -pi..pi of the offset curve's cusps, where side r k = 1, that is where the
// ellipse's speed^2 = rx^2 sin^2 + ry^2 cos^2 is (side r rx ry)^(2/3): none for a radius on the
// far side or below the least radius of curvature (or above the greatest); else four, or two
// where they meet at the ends of an axis.
int CuspsOf(const SidedEllipse& e, double r, double (&cusps)[4]) {
  const double reach = e.sigma * r;
  if (e.rx == e.ry) {
    return 0;  // a circle's offset is a circle
  }
  const double least = std::fmin(e.rx, e.ry) * (std::fmin(e.rx, e.ry) / std::fmax(e.rx, e.ry));
  if (!(reach > least)) {
    return 0;  // below the least radius of curvature, b^2 / a
  }
  const double speed = std::cbrt(reach * e.rx * e.ry);
  const double sine2 = (speed * speed - e.ry * e.ry) / ((e.rx - e.ry) * (e.rx + e.ry));
  if (!(sine2 >= 0.0 && sine2 <= 1.0)) {
    return 0;
  }
  const double s = std::sqrt(sine2);
  const double c = std::sqrt(1.0 - sine2);
  cusps[0] = std::atan2(s, c);
  cusps[1] = std::atan2(s, -c);
  cusps[2] = std::atan2(-s, -c);
  cusps[3] = std::atan2(-s, c);
  return 4;
}

// The earliest contact so far.
struct Earliest {
  std::optional<Contact> contact;

  void Offer(double time, Point2 cs, Point2 normal) {
    if (!contact || time < contact->time) {
      contact = Contact{time, cs, normal};
    }
  }
};

// The crossings of the path with the offset curve between the samples at `low` and `high`,
// which lie in the half-turn where the path moves against the normal, split at the cusps there;
// `guess` as Path::Root takes it.
void SearchPiece(const Path& path, const ParticleState& p, const Sample& low, const Sample& high,
                 const double* cusps, int cuspCount, double guess, Earliest& earliest) {
  double ends[4];
  int count = 0;
  for (int k = 0; k < cuspCount; ++k) {
    // The pieces are at most half a turn, and hold each cusp at most once.
    double at = cusps[k] + kTwoPi * std::ceil((low.theta - cusps[k]) / kTwoPi);
    if (at <= low.theta) {
      at += kTwoPi;
    }
    if (at < high.theta) {
      int i = count++;
      for (; i > 0 && ends[i - 1] > at; --i) {
        ends[i] = ends[i - 1];
      }
      ends[i] = at;
    }
  }
  const double size = 1.0 + std::fabs(p.x) + std::fabs(p.y);
  const double speed2 = path.vx * path.vx + path.vy * path.vy;
  Sample before = low;
  for (int i = 0; i <= count; ++i) {
    const Sample after = i < count ? path.At(AngleNear(ends[i])) : high;
    if ((before.g < 0.0) != (after.g < 0.0) || before.g == 0.0 || after.g == 0.0) {
      const Sample root = path.Root(before, after, guess);
      const Point2 cs{root.c, root.s};
      const Point2 n = ellipse_offset::UnitNormalAt(path.e, cs);
      const double time = checked::Finite((root.dx * path.vx + root.dy * path.vy) / speed2);
      if (time >= 0.0) {
        earliest.Offer(time, cs, n);
      } else if (-time * std::sqrt(speed2) <= kOnTheCurve * size) {
        earliest.Offer(0.0, cs, n);  // just past the curve, moving further in
      }
    }
    before = after;
  }
}

// Whether the parameter of (cos t, sin t) = cs lies in the range, taken modulo a turn.
bool InRange(const ParameterRange& range, Point2 cs) {
  if (range.whole) {
    return true;
  }
  const double theta = std::atan2(cs.y, cs.x);
  const double at = theta + kTwoPi * std::ceil((range.low - theta) / kTwoPi);
  return at <= range.high || at - kTwoPi >= range.low;
}

// The chord of the offset curve's osculating circle at the foot of a particle on the curve, which
// leaves it into the side towards which the curve bends (side +1, short of the cusps), when it
// is at most 2^-20 of the circle's radius rho long: the circle's chord is the curve's to the
// third order of its length, below rounding there. From the circle's point p, of centre
// p + rho n, the path meets it again after 2 rho (n . v) / |v|^2, where its normal is n
// mirrored across v's perpendicular, so that the path meets it at the angle it left at.
std::optional<Contact> OsculatingChord(const SidedEllipse& e, double r, const ParameterRange& range,
                                       const ParticleState& p, const ellipse_offset::Foot& foot) {
  const double k = ellipse_offset::CurvatureAt(e, foot.cs);
  const double stretch = 1.0 - e.sigma * r * k;
  if (!(e.sigma > 0.0 && stretch > 0.0)) {
    return std::nullopt;
  }
  const double rho = stretch / k;
  const double speed2 = p.vx * p.vx + p.vy * p.vy;
  const double away = (p.vx * foot.normal.x + p.vy * foot.normal.y) / speed2;
  const double time = 2.0 * rho * away;
  if (!(time * std::sqrt(speed2) <= 0x1p-20 * rho)) {
    return std::nullopt;
  }
  const Point2 normal{foot.normal.x - 2.0 * away * p.vx, foot.normal.y - 2.0 * away * p.vy};
  const Point2 cs = ellipse_offset::ParameterOfNormal(e, normal);
  if (!InRange(range, cs)) {
    return std::nullopt;
  }
  return Contact{time, cs, normal};
}

// The search over the whole range: the half-turn from `in`, where the path moves against the
// normal, for a whole ellipse, or each part of it that an arc's range holds. `tangents`, when
// given, are the path's samples at in and in + pi; `guess` as Path::Root takes it.
std::optional<Contact> SearchRange(const Path& path, const ParticleState& p,
                                   const ParameterRange& range, Angle in, const double* cusps,
                                   int cuspCount, double guess, const Sample* tangents = nullptr) {
  Earliest earliest;
  if (range.whole) {
    SearchPiece(path, p, tangents ? tangents[0] : path.At(in),
                tangents ? tangents[1] : path.At({in.quarter + 2, in.phi}), cusps, cuspCount, guess,
                earliest);
    return earliest.contact;
  }
  // The half-turns in + 2 pi k .. in + 2 pi k + pi that overlap the arc's range.
  const double start = in.Theta();
  const double first = std::floor((range.low - start - kPi) / kTwoPi);
  for (double k = first; start + kTwoPi * k <= range.high; k += 1.0) {
    const int turns = 4 * static_cast<int>(k);
    const Angle from{in.quarter + turns, in.phi};
    const Angle to{in.quarter + turns + 2, in.phi};
    const Sample low = range.low > from.Theta() ? path.At(AngleNear(range.low)) : path.At(from);
    const Sample high = range.high < to.Theta() ? path.At(AngleNear(range.high)) : path.At(to);
    if (low.theta <= high.theta) {
      SearchPiece(path, p, low, high, cusps, cuspCount, guess, earliest);
    }
  }
  return earliest.contact;
}

}  // namespace

ParameterRange WholeTurn() {
  return {true, 0.0, kTwoPi};
}

ParameterRange ArcParameters(double alphaDegrees, double betaDegrees) {
  const double band = arc_range::kEndBand * (betaDegrees - alphaDegrees);
  return {false, (alphaDegrees - band) * kRadiansPerDegree,
          (betaDegrees + band) * kRadiansPerDegree};
}

ParameterRange RangeOf(const Wall& wall) {
  if (wall.kind == Ellipse) {
    return WholeTurn();
  }
  const AngleSpan span = CounterClockwiseSpan(wall);
  return ArcParameters(span.alpha, span.beta);
}

std::optional<Contact> FirstContact(const SidedEllipse& e, double r, const ParameterRange& range,
                                    const ParticleState& p) {
  const double speed2 = checked::Finite(p.vx * p.vx + p.vy * p.vy);
  if (speed2 == 0.0) [[unlikely]] {
    checked::RaiseDivision(0.0);  // 0/0, as the quadratic of a conic at rest
  }
  const double qx = checked::Finite(e.centre.x - p.x);
  const double qy = checked::Finite(e.centre.y - p.y);
  const bool plain = std::fmax(e.rx, e.ry) <= 0x1p500 && std::fmin(e.rx, e.ry) >= 0x1p-500;
  const Path path{e, r, qx, qy, p.vx, p.vy, {}, plain};
  // Every product of the search is bounded by this one, so that none overflows where it does not.
  checked::Finite(4.0 * (std::fabs(path.qx) + std::fabs(path.qy) + e.rx + e.ry + std::fabs(r)) *
                  (std::fabs(p.vx) + std::fabs(p.vy)));
  // The ellipse's tangent (-rx sin t, ry cos t) is parallel to v at t0 = atan2(-ry vx, rx vy)
  // and t0 + pi. From t0 to t0 + pi the normal -side (ry cos t, rx sin t) has v . n of the sign
  // of -side (ry^2 vx^2 + rx^2 vy^2) at its middle: the half met moving in for side +1; the
  // other half for side -1.
  const Angle in = AngleOf(e.sigma * e.rx * p.vy, -e.sigma * e.ry * p.vx);
  double cusps[4];
  const int cuspCount = CuspsOf(e, r, cusps);
  // Where the path runs nearly along the curve at either of its tangents parallel to v (g near
  // its extreme there is small), g from a point of the curve near the chord, which keeps a short
  // chord's root (Reference): the foot of a particle that lies near the curve, else the tangent.
  const double size = 1.0 + std::fabs(p.x) + std::fabs(p.y);
  const double flat = 0x1p-26 * std::sqrt(speed2) * size;
  const Sample tangents[2] = {path.At(in), path.At({in.quarter + 2, in.phi})};
  // The first guess at a root: g of the ellipse itself is M + A cos(t - in), exactly; the offset
  // curve's is near that for radii small beside the radii of curvature.
  const double mean = 0.5 * (tangents[0].g + tangents[1].g);
  const double amplitude = 0.5 * (tangents[0].g - tangents[1].g);
  const double guess =
      in.Theta() + std::acos(amplitude != 0.0 ? std::clamp(-mean / amplitude, -1.0, 1.0) : 0.0);
  if (path.plain && (std::fabs(tangents[0].g) <= flat || std::fabs(tangents[1].g) <= flat))
      [[unlikely]] {
    const ellipse_offset::Foot foot = ellipse_offset::NearestPoint(e, {p.x, p.y});
    const double off = foot.distance - r;  // positive on the side the disc may be
    Path near = path;
    if (std::fabs(off) <= 0x1p-20 * size) {
      const Angle at = AngleOf(foot.cs.x, foot.cs.y);
      const double toward = p.vx * foot.normal.x + p.vy * foot.normal.y;
      if (toward < 0.0 && off <= 0.0 && -off <= kOnTheCurve * size && InRange(range, foot.cs)) {
        return Contact{0.0, foot.cs, foot.normal};  // past the curve by rounding, moving in
      }
      near.ReferTo(at, false);
      std::optional<Contact> contact = SearchRange(near, p, range, in, cusps, cuspCount, guess);
      if (!contact && std::fabs(off) <= kOnTheCurve * size) {
        // On the curve up to rounding, but on the far side by more than the chord's sagitta:
        // as if on it, as a bounce left it; and where the chord is too short for even that to
        // resolve, the osculating circle's.
        near.ReferTo(at, true);
        contact = SearchRange(near, p, range, in, cusps, cuspCount, guess);
        if (!contact && toward > 0.0) {
          contact = OsculatingChord(e, r, range, p, foot);
        }
      }
      return contact;
    }
    near.ReferTo(tangents[std::fabs(tangents[0].g) <= std::fabs(tangents[1].g) ? 0 : 1].angle,
                 false);
    return SearchRange(near, p, range, in, cusps, cuspCount, guess);
  }
  return SearchRange(path, p, range, in, cusps, cuspCount, guess, tangents);
}

bool MeetsOffset(const Wall& wall, double r) {
  return r != 0.0 && (wall.kind == Ellipse || wall.kind == ArcCCW || wall.kind == ArcCW) &&
         MeetsOffset(wall.geometry, static_cast<double>(wall.side), r);
}

std::optional<Contact> ContactOf(const PreparedWall& w, double r, const ParticleState& p) {
  const SidedEllipse e{{w.g[0], w.g[1]}, w.g[2], w.g[3], w.sigma >= 0.0 ? 1.0 : -1.0};
  const ParameterRange range = w.kind == Ellipse ? WholeTurn() : ArcParameters(w.alpha, w.beta);
  return FirstContact(e, r, range, p);
}

std::optional<Contact> ContactOf(const Wall& wall, double r, const ParticleState& p) {
  return FirstContact(ellipse_offset::SidedEllipseOf(wall), r, RangeOf(wall), p);
}

}  // namespace offset_contact
