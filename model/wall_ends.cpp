#include "model/wall_ends.h"

#include <cmath>
#include <numbers>

void CosSinDegrees(double degrees, double& cosine, double& sine) {
  double reduced = std::fmod(degrees, 360.0);  // exact
  if (reduced < 0.0) {
    reduced += 360.0;
  }
  const double quadrant = std::floor(reduced / 90.0);  // 0 to 4
  const double rest = reduced - 90.0 * quadrant;       // exact: both terms within a factor 2
  double c = 1.0;
  double s = 0.0;
  if (rest != 0.0) {
    c = std::cos(rest * (std::numbers::pi / 180.0));
    s = std::sin(rest * (std::numbers::pi / 180.0));
  }
  switch (static_cast<int>(quadrant) & 3) {
    case 0:
      cosine = c, sine = s;
      break;
    case 1:
      cosine = -s, sine = c;
      break;
    case 2:
      cosine = -c, sine = -s;
      break;
    default:
      cosine = s, sine = -c;
      break;
  }
}

bool EndOfWall(const Wall& wall, bool atEnd, WallEnd& end) {
  const double sigma = wall.side;
  const double* g = wall.geometry;
  if (wall.kind == Segment) {
    const double dx = g[2] - g[0];
    const double dy = g[3] - g[1];
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0) || !std::isfinite(length)) {
      return false;
    }
    const double sense = atEnd ? -1.0 : 1.0;
    const int at = atEnd ? 2 : 0;
    // (-dy, dx) is the direction turned counter-clockwise: the left of the directed segment.
    end = {g[at],
           g[at + 1],
           -sigma * dy / length,
           sigma * dx / length,
           sense * dx / length,
           sense * dy / length,
           true};
    return true;
  }
  if (wall.kind != ArcCCW && wall.kind != ArcCW) {
    return false;
  }
  const double rx = g[2];
  const double ry = g[3];
  if (!(rx > 0.0 && ry > 0.0)) {
    return false;
  }
  double c, s;
  CosSinDegrees(atEnd ? wall.endAngle : wall.startAngle, c, s);
  // The counter-clockwise tangent at t is (-rx sin t, ry cos t): into a counter-clockwise arc
  // at its start and out of it at its end, the other way round for a clockwise one.
  const double sense = (wall.kind == ArcCCW) == !atEnd ? 1.0 : -1.0;
  const double tx = -rx * s;
  const double ty = ry * c;
  const double tangent = std::hypot(tx, ty);
  // The gradient (cos t / rx, sin t / ry) points outward; side +1 turns it inward.
  const double nx = -sigma * c / rx;
  const double ny = -sigma * s / ry;
  const double normal = std::hypot(nx, ny);
  if (!(tangent > 0.0 && normal > 0.0) || !std::isfinite(tangent) || !std::isfinite(normal)) {
    return false;
  }
  end = {g[0] + rx * c,        g[1] + ry * s,        nx / normal, ny / normal,
         sense * tx / tangent, sense * ty / tangent, false};
  return std::isfinite(end.x) && std::isfinite(end.y);
}
