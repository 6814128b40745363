#include "model/geometry/inside.h"

#include <cmath>
#include <numbers>

#include "model/geometry/wall_geometry.h"

namespace {

constexpr double kTurn = 2.0 * std::numbers::pi;

// The angle from direction a to direction b, both seen from the point: in -pi..pi.
double Swept(double ax, double ay, double bx, double by) {
  return std::atan2(ax * by - ay * bx, ax * bx + ay * by);
}

// Whether the point lies inside the ellipse of the wall (relative position px, py).
bool InEllipse(const double* g, double px, double py) {
  const double u = px / g[2];
  const double v = py / g[3];
  return u * u + v * v < 1.0;
}

// The angle that one wall sweeps about the point, run with the particle's side on its left.
double SweptBy(const Wall& w, double x, double y) {
  const double* g = w.geometry;
  const double sigma = w.side >= 0 ? 1.0 : -1.0;
  if (w.kind == Segment) {
    // Side +1 runs from the first end to the second.
    const double ax = g[0] - x, ay = g[1] - y;
    const double bx = g[2] - x, by = g[3] - y;
    return sigma * Swept(ax, ay, bx, by);
  }
  if (w.kind != Ellipse && w.kind != ArcCCW && w.kind != ArcCW) {
    return 0.0;
  }
  if (!(g[2] > 0.0 && g[3] > 0.0)) {
    return 0.0;
  }
  const bool inside = InEllipse(g, x - g[0], y - g[1]);
  if (w.kind == Ellipse) {
    return inside ? sigma * kTurn : 0.0;
  }
  // Counter-clockwise from alpha to beta (a clockwise arc from its end to its start).
  const double alpha = w.kind == ArcCCW ? w.startAngle : w.endAngle;
  const double beta = w.kind == ArcCCW ? w.endAngle : w.startAngle;
  const Point2 ca = CosSinDegrees(alpha);
  const Point2 cb = CosSinDegrees(beta);
  const double ax = g[0] + g[2] * ca.x - x, ay = g[1] + g[3] * ca.y - y;
  const double bx = g[0] + g[2] * cb.x - x, by = g[1] + g[3] * cb.y - y;
  double swept = Swept(ax, ay, bx, by);
  if (inside) {
    // Seen from inside, the direction turns steadily counter-clockwise along the arc: the
    // whole of 0..2pi is possible, and an arc whose ends meet is the whole ellipse.
    const double span = std::fmod(std::fmod(beta - alpha, 360.0) + 360.0, 360.0);
    if (span == 0.0 && beta != alpha) {
      swept = kTurn;
    } else if (swept < 0.0) {
      swept += kTurn;
    }
  }
  // Seen from outside the ellipse every direction to it lies within the angle of the two
  // tangents, less than pi, so the difference of the ends is the whole sweep.
  return sigma * swept;
}

}  // namespace

double WindingTurns(const Wall* walls, std::int32_t count, double x, double y) {
  double total = 0.0;
  for (std::int32_t i = 0; i < count; ++i) {
    total += SweptBy(walls[i], x, y);
  }
  return total / kTurn;
}

bool InsideTable(const Wall* walls, std::int32_t count, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    return false;
  }
  const double turns = WindingTurns(walls, count, x, y);
  return std::isfinite(turns) && std::lround(turns) >= 1;
}
