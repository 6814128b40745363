#include "model/search/offset_contact.h"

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
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// Up to rounding on the far side of the offset curve: as OnTheLine of the search's segments,
// 2^-36 of 1 + |x| + |y|, beyond the rounding of a bounce's point and of the curve itself.
constexpr double kOnTheCurve = 0x1p-36;

// The offset point over one parameter, relative to the ellipse's centre, and g there.
struct Sample {
  double theta;
  double c, s;  // cos and sin of theta
  double x, y;  // the offset point, from the ellipse's centre
  double g;     // (O - p) x v
};

// One path against one ellipse's offset curve.
struct Path {
  const SidedEllipse& e;
  double r;
  double qx, qy;  // from the particle to the ellipse's centre
  double vx, vy;

  Sample At(double theta) const {
    Sample a;
    a.theta = theta;
    a.c = std::cos(theta);
    a.s = std::sin(theta);
    // The unit normal to the particle's side is -side (ry c, rx s) / speed.
    const double along = e.sigma * r / std::hypot(e.rx * a.s, e.ry * a.c);
    a.x = a.c * (e.rx - along * e.ry);
    a.y = a.s * (e.ry - along * e.rx);
    a.g = (qx + a.x) * vy - (qy + a.y) * vx;
    return a;
  }

  // g'(t) = (1 - side r k) (E' x v), with E' = (-rx s, ry c) and k = rx ry / speed^3.
  double Slope(const Sample& a) const {
    const double speed = std::hypot(e.rx * a.s, e.ry * a.c);
    const double stretch = 1.0 - e.sigma * r * (e.rx * e.ry / (speed * speed * speed));
    return stretch * (-e.rx * a.s * vy - e.ry * a.c * vx);
  }

  // The root of g between two samples of opposite signs (or one of them 0), where g is
  // monotonic: Newton's method from the secant's point, bisection wherever a step would leave
  // the bracket or does not at least halve the step before it.
  Sample Root(Sample low, Sample high) const {
    if (low.g == 0.0) {
      return low;
    }
    if (high.g == 0.0) {
      return high;
    }
    const bool lowNegative = low.g < 0.0;
    Sample a = At(low.theta + (high.theta - low.theta) * (low.g / (low.g - high.g)));
    double step = high.theta - low.theta;
    double stepBefore = step;
    for (int i = 0; i < 100 && a.g != 0.0; ++i) {
      ((a.g < 0.0) == lowNegative ? low : high) = a;
      const double slope = Slope(a);
      const double newton = a.theta - a.g / slope;
      double next;
      if (newton > low.theta && newton < high.theta &&
          std::fabs(2.0 * (a.theta - newton)) <= std::fabs(stepBefore)) {
        next = newton;
      } else {
        next = low.theta + 0.5 * (high.theta - low.theta);
      }
      stepBefore = step;
      step = next - a.theta;
      const double tolerance =
          4.0 * std::numeric_limits<double>::epsilon() * std::fmax(1.0, std::fabs(a.theta));
      if (std::fabs(step) <= tolerance || !(high.theta - low.theta > tolerance)) {
        // Converged: the last step's point, within the square of the one before of the root,
        // unless rounding left the point before or an end of the bracket nearer.
        const Sample last = At(next);
        const Sample& end = std::fabs(low.g) < std::fabs(high.g) ? low : high;
        const Sample& nearer = std::fabs(end.g) < std::fabs(a.g) ? end : a;
        return std::fabs(last.g) <= std::fabs(nearer.g) ? last : nearer;
      }
      a = At(next);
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
  if (!(reach > 0.0)) {
    return 0;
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

// The crossings of the path with the offset curve over the parameters low..high, which lie in
// the half-turn where the path moves against the normal, split at the cusps there.
void SearchPiece(const Path& path, const ParticleState& p, double low, double high,
                 const double* cusps, int cuspCount, Earliest& earliest) {
  double ends[6];
  int count = 0;
  ends[count++] = low;
  for (int k = 0; k < cuspCount; ++k) {
    double at = cusps[k] + kTwoPi * std::ceil((low - cusps[k]) / kTwoPi);
    if (at <= low) {
      at += kTwoPi;
    }
    if (at < high) {
      // In order: the pieces are at most half a turn, and hold each cusp at most once.
      int i = count++;
      for (; i > 1 && ends[i - 1] > at; --i) {
        ends[i] = ends[i - 1];
      }
      ends[i] = at;
    }
  }
  ends[count++] = high;
  const double size = 1.0 + std::fabs(p.x) + std::fabs(p.y);
  const double speed2 = path.vx * path.vx + path.vy * path.vy;
  Sample before = path.At(ends[0]);
  for (int i = 1; i < count; ++i) {
    const Sample after = path.At(ends[i]);
    if ((before.g < 0.0) != (after.g < 0.0) || before.g == 0.0 || after.g == 0.0) {
      const Sample root = path.Root(before, after);
      const Point2 cs{root.c, root.s};
      const Point2 n = ellipse_offset::UnitNormalAt(path.e, cs);
      const double time =
          checked::Finite(((path.qx + root.x) * path.vx + (path.qy + root.y) * path.vy) / speed2);
      if (time >= 0.0) {
        earliest.Offer(time, cs, n);
      } else if (time * (path.vx * n.x + path.vy * n.y) <= kOnTheCurve * size) {
        earliest.Offer(0.0, cs, n);  // just past the curve, moving further in
      }
    }
    before = after;
  }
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
  const Path path{e,    r,   checked::Finite(e.centre.x - p.x), checked::Finite(e.centre.y - p.y),
                  p.vx, p.vy};
  // Every product of the search is bounded by this one, so that none overflows where it does not.
  checked::Finite(4.0 * (std::fabs(path.qx) + std::fabs(path.qy) + e.rx + e.ry + std::fabs(r)) *
                  (std::fabs(p.vx) + std::fabs(p.vy)));
  // The ellipse's tangent (-rx sin t, ry cos t) is parallel to v at t0 = atan2(-ry vx, rx vy)
  // and t0 + pi. From t0 to t0 + pi the normal -side (ry cos t, rx sin t) has v . n of the sign
  // of -side (ry^2 vx^2 + rx^2 vy^2) at its middle: the half met moving in for side +1; the
  // other half for side -1.
  const double t0 = std::atan2(-e.ry * p.vx, e.rx * p.vy);
  const double in = e.sigma > 0.0 ? t0 : t0 + kPi;
  double cusps[4];
  const int cuspCount = CuspsOf(e, r, cusps);
  Earliest earliest;
  if (range.whole) {
    SearchPiece(path, p, in, in + kPi, cusps, cuspCount, earliest);
    return earliest.contact;
  }
  // The arc's range against the half-turns in + 2 pi k .. in + 2 pi k + pi that overlap it.
  const double first = std::floor((range.low - in - kPi) / kTwoPi);
  for (double k = first; in + kTwoPi * k <= range.high; k += 1.0) {
    const double low = std::fmax(range.low, in + kTwoPi * k);
    const double high = std::fmin(range.high, in + kTwoPi * k + kPi);
    if (low <= high) {
      SearchPiece(path, p, low, high, cusps, cuspCount, earliest);
    }
  }
  return earliest.contact;
}

bool MeetsOffset(const Wall& wall, double r) {
  const double* g = wall.geometry;
  return r != 0.0 && (wall.kind == Ellipse || wall.kind == ArcCCW || wall.kind == ArcCW) &&
         g[2] != g[3] && g[2] > 0.0 && g[3] > 0.0 && std::isfinite(g[2]) && std::isfinite(g[3]);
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
