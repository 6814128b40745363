#include "model/dynamics/boundary_map.h"

#include <algorithm>
#include <cmath>

#include "runtime/checked_math.h"

namespace {

using checked::Div;
using checked::Finite;

double Distance(Point2 a, Point2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

std::vector<double> ArcIntervals(std::span<const Wall> walls) {
  std::vector<double> intervals;
  intervals.reserve(walls.size() + 1);
  double sum = 0.0;
  intervals.push_back(sum);
  for (const Wall& wall : walls) {
    sum = Finite(sum + WallLength(wall));
    intervals.push_back(sum);
  }
  return intervals;
}

BoundaryMap::BoundaryMap(const Table& table)
    : walls_(table.Walls().begin(), table.Walls().end()), intervals_(ArcIntervals(walls_)) {
  lengths_.reserve(walls_.size());
  for (std::size_t i = 0; i < walls_.size(); ++i) {
    lengths_.push_back(intervals_[i + 1] - intervals_[i]);
  }
}

int BoundaryMap::WallAt(double s) const {
  if (walls_.empty()) {
    return -1;
  }
  // The first interval start beyond s, less one: the last wall starting at or before it. Walls
  // of no length share their start with the next wall and are passed over.
  const auto beyond = std::upper_bound(intervals_.begin(), intervals_.end() - 1, s);
  const auto wall = static_cast<int>(beyond - intervals_.begin()) - 1;
  return std::clamp(wall, 0, static_cast<int>(walls_.size()) - 1);
}

std::optional<BoundaryPoint> BoundaryMap::Of(double radius, const Bounce& bounce) const {
  if (bounce.wall < 0 || static_cast<std::size_t>(bounce.wall) >= walls_.size()) {
    return std::nullopt;
  }
  const auto i = static_cast<std::size_t>(bounce.wall);
  const Wall& wall = walls_[i];
  const ParticleState& p = bounce.state;
  const double normalLength = std::hypot(bounce.normalX, bounce.normalY);
  const double nx = Div(bounce.normalX, normalLength);
  const double ny = Div(bounce.normalY, normalLength);
  const double speed = std::hypot(p.vx, p.vy);
  const double ux = Div(p.vx, speed);
  const double uy = Div(p.vy, speed);
  const double sinPhi = std::clamp(nx * uy - ny * ux, -1.0, 1.0);

  // The contact: the centre moved by the radius against the normal, onto the wall.
  const Point2 contact{Finite(p.x - radius * nx), Finite(p.y - radius * ny)};
  double arc = 0.0;
  if (bounce.corner) {
    // A corner is an end of its wall; the nearer one to the contact.
    const bool atEnd = Distance(contact, WallEnd(wall)) <= Distance(contact, WallStart(wall));
    arc = atEnd ? lengths_[i] : 0.0;
  } else {
    arc = std::clamp(WallArcLengthTo(wall, contact), 0.0, lengths_[i]);
  }
  return BoundaryPoint{intervals_[i] + arc, sinPhi};
}

ParticleState BoundaryMap::StateAt(const BoundaryPoint& point, double radius, double speed) const {
  const int i = WallAt(point.s);
  if (i < 0) {
    return {0.0, 0.0, 0.0, 0.0};
  }
  const Wall& wall = walls_[static_cast<std::size_t>(i)];
  const double s = std::clamp(point.s, 0.0, Length());
  const double arc = std::clamp(s - intervals_[static_cast<std::size_t>(i)], 0.0,
                                lengths_[static_cast<std::size_t>(i)]);
  const double sinPhi = std::clamp(point.sinPhi, -1.0, 1.0);
  const double cosPhi = std::sqrt((1.0 - sinPhi) * (1.0 + sinPhi));
  const Point2 at = WallPointAt(wall, arc);
  const Point2 n = WallUnitNormalAt(wall, arc);
  // The unit velocity cos phi n + sin phi t, with t = (-ny, nx) the normal turned
  // counter-clockwise, so that nx uy - ny ux = sin phi.
  const double ux = cosPhi * n.x - sinPhi * n.y;
  const double uy = cosPhi * n.y + sinPhi * n.x;
  return {Finite(at.x + radius * n.x), Finite(at.y + radius * n.y), Finite(speed * ux),
          Finite(speed * uy)};
}

std::optional<double> BoundaryMap::NearestS(Point2 p, double reach) const {
  std::optional<double> best;
  double bestDistance = reach;
  for (std::size_t i = 0; i < walls_.size(); ++i) {
    const double arc = std::clamp(WallArcLengthTo(walls_[i], p), 0.0, lengths_[i]);
    const double d = Distance(WallPointAt(walls_[i], arc), p);
    if (d < bestDistance) {
      bestDistance = d;
      best = intervals_[i] + arc;
    }
  }
  return best;
}
