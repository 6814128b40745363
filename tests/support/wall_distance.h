#pragma once

// Distances from a point to walls as they stand, for checking that a disc stays clear of them:
// the catalogue's ellipses are circles and its arcs end at multiples of 90 degrees.

#include <cmath>
#include <limits>
#include <numbers>

#include "model/geometry/wall.h"
#include "model/tables/table_catalogue.h"
#include "table_shapes.h"

namespace wall_distance {

inline double ToWall(const Wall& w, double x, double y) {
  const double* g = w.geometry;
  if (w.kind == Segment) {
    return table_shapes::DistanceToSegment(x, y, g[0], g[1], g[2], g[3]);
  }
  const double radial = std::fabs(table_shapes::Length(x - g[0], y - g[1]) - g[2]);
  if (w.kind == Ellipse) {
    return radial;
  }
  const double from = w.kind == ArcCCW ? w.startAngle : w.endAngle;
  const double to = w.kind == ArcCCW ? w.endAngle : w.startAngle;
  const double span = std::fmod(std::fmod(to - from, 360.0) + 360.0, 360.0);
  const double at = std::atan2(y - g[1], x - g[0]) * 180 / std::numbers::pi;
  if (std::fmod(std::fmod(at - from, 360.0) + 360.0, 360.0) <= span) {
    return radial;
  }
  double least = std::numeric_limits<double>::infinity();
  for (const double a : {from, to}) {
    const double c = std::cos(a * std::numbers::pi / 180);
    const double s = std::sin(a * std::numbers::pi / 180);
    least = std::fmin(least, table_shapes::Length(x - g[0] - g[2] * c, y - g[1] - g[3] * s));
  }
  return least;
}

inline double ToWalls(const BilliardTable& t, double x, double y) {
  double least = std::numeric_limits<double>::infinity();
  for (int i = 0; i < t.wallCount; ++i) {
    least = std::fmin(least, ToWall(t.walls[i], x, y));
  }
  return least;
}

}  // namespace wall_distance
