#include "model/inside.h"

#include <cmath>
#include <numbers>

#include "model/wall_curve.h"

namespace {

bool Usable(const Wall& wall) {
  for (const double g : wall.geometry) {
    if (!std::isfinite(g)) {
      return false;
    }
  }
  switch (wall.kind) {
    case Segment:
      return true;
    case Ellipse:
      return wall.geometry[2] > 0.0 && wall.geometry[3] > 0.0;
    case ArcCCW:
    case ArcCW:
      return wall.geometry[2] > 0.0 && wall.geometry[3] > 0.0 && wall.startAngle >= 0.0 &&
             wall.startAngle <= 360.0 && wall.endAngle >= 0.0 && wall.endAngle <= 360.0;
    default:
      return false;
  }
}

}  // namespace

bool InsideTable(const Wall* walls, std::int32_t count, double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    return false;
  }
  const wall_curve::Point p{x, y};
  double turn = 0.0;
  for (std::int32_t i = 0; i < count; ++i) {
    const Wall& wall = walls[i];
    if (!Usable(wall)) {
      continue;
    }
    const wall_curve::Curve curve = wall_curve::CurveOf(wall);
    // Forward runs a segment from its first end, an ellipse and an ArcCCW counter-clockwise and
    // an ArcCW clockwise; the particle's side goes on the left.
    const bool counterClockwise = wall.side > 0;
    const bool forward = wall.kind == ArcCW ? !counterClockwise : counterClockwise;
    turn += wall_curve::TurningAngle(curve, forward, p);
  }
  return std::isfinite(turn) && turn / (2.0 * std::numbers::pi) >= 0.5;
}
