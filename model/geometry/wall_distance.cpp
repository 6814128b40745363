#include "model/geometry/wall_distance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

double Distance(Point2 a, Point2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

double ToSegment(const Wall& wall, Point2 p) {
  const Point2 a{wall.geometry[0], wall.geometry[1]};
  const Point2 b{wall.geometry[2], wall.geometry[3]};
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  const double t =
      length2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
  return Distance(p, {a.x + t * dx, a.y + t * dy});
}

// Whether `degrees`, taken modulo a turn, lies in the span.
bool WithinSpan(const AngleSpan& span, double degrees) {
  const double from = span.alpha;
  const double width = span.beta - span.alpha;
  const double offset = std::fmod(std::fmod(degrees - from, 360.0) + 360.0, 360.0);
  return width >= 360.0 || offset <= width;
}

Point2 ConicPoint(const Wall& wall, double degrees) {
  return {wall.geometry[0] + wall.geometry[2] * std::cos(degrees * kDegree),
          wall.geometry[1] + wall.geometry[3] * std::sin(degrees * kDegree)};
}

double ToCircle(const Wall& wall, const AngleSpan& span, Point2 p) {
  const Point2 c{wall.geometry[0], wall.geometry[1]};
  const double at = std::atan2(p.y - c.y, p.x - c.x) / kDegree;
  if (WithinSpan(span, at)) {
    return std::fabs(Distance(p, c) - wall.geometry[2]);
  }
  return std::min(Distance(p, ConicPoint(wall, span.alpha)),
                  Distance(p, ConicPoint(wall, span.beta)));
}

// The least distance over the angles of the span: the nearest of a comb of samples, then a
// golden-section search in the bracket round it, which holds one minimum once the comb is fine
// against the ellipse's curvature.
double ToEllipse(const Wall& wall, const AngleSpan& span, Point2 p) {
  constexpr int kSamples = 256;
  const double width = span.beta - span.alpha;
  const double step = width / kSamples;
  int best = 0;
  double least = std::numeric_limits<double>::infinity();
  for (int k = 0; k <= kSamples; ++k) {
    const double d = Distance(p, ConicPoint(wall, span.alpha + k * step));
    if (d < least) {
      least = d;
      best = k;
    }
  }
  double lo = span.alpha + std::max(best - 1, 0) * step;
  double hi = span.alpha + std::min(best + 1, kSamples) * step;
  const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int i = 0; i < 60 && hi - lo > 1e-13 * std::max(1.0, std::fabs(hi)); ++i) {
    const double m1 = hi - golden * (hi - lo);
    const double m2 = lo + golden * (hi - lo);
    if (Distance(p, ConicPoint(wall, m1)) < Distance(p, ConicPoint(wall, m2))) {
      hi = m2;
    } else {
      lo = m1;
    }
  }
  return std::min(least, Distance(p, ConicPoint(wall, (lo + hi) / 2.0)));
}

}  // namespace

double DistanceToWall(const Wall& wall, Point2 point) {
  switch (wall.kind) {
    case Segment:
      return ToSegment(wall, point);
    case Ellipse:
    case ArcCCW:
    case ArcCW: {
      const AngleSpan span = CounterClockwiseSpan(wall);
      return IsCircle(wall) ? ToCircle(wall, span, point) : ToEllipse(wall, span, point);
    }
    default:
      return std::numeric_limits<double>::infinity();
  }
}

double DistanceToWalls(std::span<const Wall> walls, Point2 point) {
  double least = std::numeric_limits<double>::infinity();
  for (const Wall& wall : walls) {
    least = std::min(least, DistanceToWall(wall, point));
  }
  return least;
}

// A lower bound of the distance from `p` to an ellipse's whole curve, which holds for its arcs
// too: p lies on the ellipse scaled by rho about its centre, and that one is nowhere nearer the
// ellipse than |1 - rho| times the smaller semi-axis.
static double EllipseDistanceBound(const Wall& wall, Point2 p) {
  const double u = (p.x - wall.geometry[0]) / wall.geometry[2];
  const double v = (p.y - wall.geometry[1]) / wall.geometry[3];
  const double rho = std::hypot(u, v);
  return std::fabs(1.0 - rho) * std::min(wall.geometry[2], wall.geometry[3]);
}

bool DiscClearOfWalls(std::span<const Wall> walls, Point2 point, double radius) {
  // A contact is at the radius up to the rounding of the search, a few ulps of the table's
  // coordinates; a millionth of the radius is far above that and far below any overlap a
  // person would see.
  const double least = radius * (1.0 - 1e-6);
  for (const Wall& wall : walls) {
    const bool ellipse =
        (wall.kind == Ellipse || wall.kind == ArcCCW || wall.kind == ArcCW) && !IsCircle(wall);
    // The search over an ellipse's angle only where the bound leaves the answer open.
    if (ellipse && EllipseDistanceBound(wall, point) >= least) {
      continue;
    }
    if (!(DistanceToWall(wall, point) >= least)) {
      return false;
    }
  }
  return true;
}
