#pragma once

// The catalogue's tables as plane shapes, worked out from their descriptions independently of
// the walls and of the bounce search: for checking that orbits stay inside.

#include <algorithm>
#include <cmath>

namespace table_shapes {

inline double Length(double x, double y) {
  return std::hypot(x, y);
}

inline double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  const double u = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return Length(px - (ax + u * dx), py - (ay + u * dy));
}

// Signed distance to the square of half side h about (cx, cy) in the max norm.
inline double Box(double x, double y, double cx, double cy, double h) {
  return std::max(std::fabs(x - cx) - h, std::fabs(y - cy) - h);
}

// Signed distance to catalogue table `table`'s shape (negative inside); exact near the boundary,
// which is all that a check of staying inside needs.
inline double Outside(int table, double x, double y) {
  switch (table) {
    case 0:  // Sinai: the square, less the central disc of radius 0.25
      return std::max(Box(x, y, 0, 0, 1), 0.25 - Length(x, y));
    case 1:  // Stadium: within 0.75 of the segment from (-0.25, 0) to (0.25, 0)
      return DistanceToSegment(x, y, -0.25, 0, 0.25, 0) - 0.75;
    case 2: {  // RoundRect: the square with corners rounded by 0.3
      const double qx = std::fabs(x) - 0.7;
      const double qy = std::fabs(y) - 0.7;
      return Length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - 0.3;
    }
    case 3:  // Annular: the unit disc, less the disc of radius 0.25 about (0, 0.3)
      return std::max(Length(x, y) - 1, 0.25 - Length(x, y - 0.3));
    case 4: {  // Triangle (-1, -1), (1, -1), (0.4, 1)
      const double left = (2 * (x + 1) - 1.4 * (y + 1)) / -Length(2, 1.4);
      const double right = (2 * (x - 1) + 0.6 * (y + 1)) / Length(2, 0.6);
      return std::max({-1 - y, left, right});
    }
    case 5:  // Petaloid: the unit disc joined to the square from (0, -1) to (1, 0)
      return std::min(Length(x, y) - 1, Box(x, y, 0.5, -0.5, 0.5));
    default: {  // NoHoles: the square of half side 0.8 joined to six discs of radius 0.2
      double d = Box(x, y, 0, 0, 0.8);
      const double centres[6][2] = {{0.8, 0.8},   {0, 0.8},  {-0.8, 0.8},
                                    {-0.8, -0.8}, {0, -0.8}, {0.8, -0.8}};
      for (const auto& c : centres) {
        d = std::min(d, Length(x - c[0], y - c[1]) - 0.2);
      }
      return d;
    }
  }
}

}  // namespace table_shapes
