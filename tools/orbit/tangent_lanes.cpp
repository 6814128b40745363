// Compiled with -ffp-contract=off: the walls' numbers round as ContactCurvature's do.

#include "tools/orbit/tangent_lanes.h"

#include <cmath>

#include "model/geometry/wall_geometry.h"

namespace orbit {

LaneCurves::LaneCurves(std::span<const Wall> walls, double radius) {
  // Quotients by 0 are left out, for a sanitized build: those walls and corners are apart.
  corner = radius != 0.0 ? 1.0 / radius : 0.0;
  cornerApart = radius == 0.0 || !std::isfinite(corner);
  for (std::size_t i = 0; i < walls.size() && count < bounce_lanes::LaneTable::kMaxWalls; ++i) {
    const Wall& wall = walls[i];
    if (wall.kind != Ellipse && wall.kind != ArcCCW && wall.kind != ArcCW) {
      continue;
    }
    Curved& c = curved[count++];
    c = {};
    c.wall = static_cast<double>(i);
    const ConicShape conic = WallConic(wall);
    const double sigma = wall.side;
    const double a = conic.rx - sigma * radius;
    const double b = conic.ry - sigma * radius;
    c.circle = IsCircle(wall);
    if (c.circle) {
      c.curvature = a != 0.0 ? -sigma * (1.0 / std::fabs(a)) : 0.0;
      c.apart = a == 0.0 || !std::isfinite(c.curvature);
      continue;
    }
    c.k = b != 0.0 ? a / b : 0.0;
    c.centreX = conic.centre.x;
    c.centreY = conic.centre.y;
    c.ab = std::fabs(a * b);
    c.minusSide = -sigma;
    // k = 0 divides every point by 0.
    c.apart = b == 0.0 || c.k == 0.0 || !std::isfinite(c.k);
  }
}

}  // namespace orbit
