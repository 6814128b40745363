#pragma once

// Distances from points to walls by brute force, independent of the model's geometry, for checking
// where discs touch ellipses: the nearest of a comb of an ellipse's points over an arc's range,
// refined by a golden-section search about each local minimum of the comb, and the arc's ends.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "model/geometry/wall.h"

namespace ellipse_distance {

struct Nearest {
  double distance;
  double t;    // the parameter of the nearest point, in radians
  bool atEnd;  // that point is an end of the arc
};

// The nearest point of (cx + rx cos t, cy + ry sin t) to (x, y) over t from low to high, or over
// the whole ellipse. The comb's teeth lie far closer than the local minima of any ellipse the
// tests use, so that each minimum has a tooth of its own.
inline Nearest ToConic(double cx, double cy, double rx, double ry, double low, double high,
                       bool whole, double x, double y, int teeth = 512) {
  const auto squared = [&](double t) {
    const double dx = cx + rx * std::cos(t) - x;
    const double dy = cy + ry * std::sin(t) - y;
    return dx * dx + dy * dy;
  };
  Nearest best{std::numeric_limits<double>::infinity(), low, false};
  const auto take = [&](double t, double d2, bool end) {
    if (d2 < best.distance * best.distance) {
      best = {std::sqrt(d2), t, end};
    }
  };
  const double step = (high - low) / teeth;
  if (!whole) {
    take(low, squared(low), true);
    take(high, squared(high), true);
  }
  double before = squared(whole ? high - step : low);
  double here = squared(low);
  for (int k = 0; k <= teeth; ++k) {
    const double t = low + k * step;
    const double next = squared(t + step);
    if (here <= before && here <= next && (whole || (k > 0 && k < teeth))) {
      // The golden-section search within the teeth either side.
      double a = t - step;
      double b = t + step;
      constexpr double kGolden = 0.6180339887498949;
      for (int i = 0; i < 80; ++i) {
        const double m1 = b - kGolden * (b - a);
        const double m2 = a + kGolden * (b - a);
        if (squared(m1) < squared(m2)) {
          b = m2;
        } else {
          a = m1;
        }
      }
      const double m = 0.5 * (a + b);
      // A minimum found past an end of the arc is that end's.
      if (whole || (m > low && m < high)) {
        take(m, squared(m), false);
      }
    }
    before = here;
    here = next;
  }
  return best;
}

inline double ToSegment(const Wall& w, double x, double y) {
  const double* g = w.geometry;
  const double dx = g[2] - g[0];
  const double dy = g[3] - g[1];
  const double u = std::clamp(((x - g[0]) * dx + (y - g[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - g[0] - u * dx, y - g[1] - u * dy);
}

// An arc's range of parameters in radians, counter-clockwise from the end that a clockwise arc
// ends at, lowered by a turn through angle 0; a whole turn for an ellipse.
inline void RangeOf(const Wall& w, double& low, double& high) {
  if (w.kind == Ellipse) {
    low = 0.0;
    high = 2.0 * std::numbers::pi;
    return;
  }
  double from = w.kind == ArcCCW ? w.startAngle : w.endAngle;
  const double to = w.kind == ArcCCW ? w.endAngle : w.startAngle;
  if (from > to) {
    from -= 360.0;
  }
  low = from * std::numbers::pi / 180.0;
  high = to * std::numbers::pi / 180.0;
}

// The nearest point of a wall: of a segment, of an ellipse, or of an arc, its ends included.
inline Nearest ToWall(const Wall& w, double x, double y) {
  if (w.kind == Segment) {
    return {ToSegment(w, x, y), 0.0, false};
  }
  double low, high;
  RangeOf(w, low, high);
  const double* g = w.geometry;
  return ToConic(g[0], g[1], g[2], g[3], low, high, w.kind == Ellipse, x, y);
}

inline double ToWalls(std::span<const Wall> walls, double x, double y) {
  double least = std::numeric_limits<double>::infinity();
  for (const Wall& w : walls) {
    least = std::min(least, ToWall(w, x, y).distance);
  }
  return least;
}

}  // namespace ellipse_distance
