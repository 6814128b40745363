#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/geometry/wall.h"
#include "model/geometry/wall_geometry.h"
#include "model/search/bounce.h"
#include "model/tables/table.h"

// The boundary map (Birkhoff coordinates): a bounce as the point (s, sin phi) of the boundary's
// phase space.
//
// The boundary is the table's walls in order, each travelled from its first end as in
// model/geometry/wall_geometry.h; L is the sum of all their lengths, obstacles included. s of a
// bounce on wall i is the length of walls 0..i-1 plus the arc length along wall i from its first
// end to the contact point on the wall itself: a disc's centre moved by the radius towards the wall
// along the normal, or for a corner met by a disc the corner point, on the wall that ends there.
// sin phi = nx vy - ny vx, with n the unit normal at the contact pointing to the particle's side
// and v the unit outgoing velocity: in -1..1, 0 head-on, positive when the particle leaves
// counter-clockwise from the normal. In these coordinates the bounce map keeps the measure
// ds d(sin phi).
struct BoundaryPoint {
  double s;
  double sinPhi;

  friend bool operator==(const BoundaryPoint&, const BoundaryPoint&) = default;
};

// The running sum of the walls' lengths: walls.size() + 1 values, 0 first and L last, wall i
// covering intervals[i] to intervals[i + 1].
std::vector<double> ArcIntervals(std::span<const Wall> walls);

// A table's boundary as one curve: both directions between bounces and boundary points. Keeps a
// copy of the walls, so that it outlives the table it was made from.
class BoundaryMap {
 public:
  explicit BoundaryMap(const Table& table);

  std::span<const Wall> Walls() const { return walls_; }
  std::span<const double> Intervals() const { return intervals_; }
  double Length() const { return intervals_.back(); }

  // The wall whose interval holds s: the last one starting at or before s, walls of no length
  // passed over; s beyond either end gives the first or the last wall.
  int WallAt(double s) const;

  // The boundary point of a bounce found with `radius`; none when the bounce reached no wall.
  // The normal is the one the bounce was mirrored on. The arc length along the wall is kept
  // within the wall's interval, so that a hit at an end gives exactly the interval's end.
  std::optional<BoundaryPoint> Of(double radius, const Bounce& bounce) const;

  // The state just after a bounce at `point` leaving at `speed`: the centre at the boundary point
  // moved by `radius` along the wall's unit normal there, the velocity turned from that normal
  // by phi. s is taken within 0..L and sin phi within -1..1. At a joint (s at the start of a
  // wall) the state is that of the wall starting there.
  ParticleState StateAt(const BoundaryPoint& point, double radius, double speed) const;

  // The boundary point nearest to `p` within `reach`, as its s: for each wall the point at the
  // same arc length as WallArcLengthTo gives, kept on the wall; none when every wall is farther.
  std::optional<double> NearestS(Point2 p, double reach) const;

 private:
  std::vector<Wall> walls_;
  std::vector<double> lengths_;
  std::vector<double> intervals_;
};
