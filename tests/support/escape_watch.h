#pragma once

// Watching that orbits stay in their table, from the walls' records alone and apart from the
// model's geometry: where each wall runs, how far a point is from it, which points are inside
// (by the crossings of rays with the walls), and what is wrong with a bounce. Segments, circles
// and circular arcs are measured in closed form; the distance to an ellipse that is no circle
// by a fine sampling refined by golden sections, within rounding too.
//
// A disc meets a wall where its centre comes within the radius of it, an ellipse that is no circle
// included (the search meets that on its offset curve).

#include <span>
#include <string>
#include <vector>

#include "model/geometry/wall.h"
#include "model/search/bounce_outcome.h"

namespace escape_watch {

struct Point {
  double x;
  double y;
};

struct Box {
  double minX, minY, maxX, maxY;
};

// What is wrong with a bounce, in the order in which it is looked for.
enum class Fault : int {
  kNone,
  kError,        // the search raised a floating-point fault
  kLanesDiffer,  // the lanes' search gave another bounce than the scalar one
  kNoWall,       // the search found no wall ahead (wall -1), or named no wall of the table
  kTime,         // a time of flight that is negative or not finite
  kOffChord,     // the position is not where the velocity takes it in that time
  kSpeed,        // the reflection changed the speed
  kOffWall,      // the position is not on the wall the bounce names (at the radius from it)
  kThroughWall,  // the chord passes through a wall
  kOverlap,      // the disc comes nearer a wall than its radius on the way
  kOutside,      // a point of the chord lies outside the table
  kCount
};
inline constexpr int kFaults = static_cast<int>(Fault::kCount);
const char* FaultName(Fault fault);

struct Finding {
  Fault fault = Fault::kNone;
  std::string detail;

  explicit operator bool() const { return fault != Fault::kNone; }
};

// Whether a point is inside, as far as the crossings of a ray can tell: unsure where every ray
// tried passes within the tolerance of a wall's end or touches a curve.
enum class Where { kInside, kOutside, kUnsure };

// One wall as a plane curve.
struct Curve {
  int kind;  // a WallKind
  int side;  // the wall's side
  Point a;   // the first end: a segment's first point, an arc's point at its start angle
  Point b;   // the second end
  Point c;   // a conic's centre and semi-axes
  double rx = 0.0, ry = 0.0;
  double low = 0.0, span = 0.0;  // a conic's angles, counter-clockwise from low through span
  bool circle = false;
  bool whole = false;  // an ellipse all round
  Box box{};
  std::vector<Point> samples;  // an ellipse that is no circle: points at equal steps of angle
};

class TableWatch {
 public:
  // The walls must be sound (finite numbers, positive radii, angles within 0..360), as a
  // table's are. Throws std::invalid_argument for an arc of an ellipse that is no circle when
  // the radius is positive.
  TableWatch(std::span<const Wall> walls, double radius);

  double Radius() const { return radius_; }
  // The larger side of the box that holds every wall.
  double Size() const { return size_; }
  const Box& Bounds() const { return bounds_; }
  // How far a point may lie off where it should be, for rounding: 1e-9 of the size, and 1e-12
  // of the largest magnitude of the walls' numbers (a table far from the origin, an arc of a
  // huge radius).
  double Tolerance() const { return tolerance_; }
  std::span<const Curve> Curves() const { return curves_; }

  Where Locate(Point p) const;
  // The distance from p to the nearest point of the wall.
  double Distance(int wall, Point p) const;
  double ToBoundary(Point p) const;
  // How far the disc centred at p is clear of the wall: its distance less the radius.
  double Clearance(int wall, Point p) const;
  double LeastClearance(Point p) const;

  // The point of the wall at fraction u (0..1) of the way from its first end, and the unit
  // normal there towards the table.
  Point PointOn(int wall, double u) const;
  Point NormalAt(int wall, double u) const;

  // What is wrong with `bounce`, found from `from`; nothing for a sound one. `unsure` counts the
  // points whose side no ray could tell (taken as inside).
  Finding Check(const ParticleState& from, const Bounce& bounce, int* unsure = nullptr) const;

 private:
  // With `near`, a sample index: only the samples about it are searched, and it is set to the
  // nearest sample found.
  double ConicDistance(const Curve& c, Point p, std::size_t* near = nullptr) const;
  // The least distance from the chord p0-p1 to wall `wall`, a whole ellipse that is no circle,
  // or a bound from below of it that exceeds the radius.
  double ChordToEllipse(int wall, Point p0, Point p1) const;
  Finding ChordThroughWall(Point p0, Point p1) const;
  Finding ChordOverlap(Point p0, Point p1) const;

  double radius_;
  double size_ = 0.0;
  double tolerance_ = 0.0;
  Box bounds_{};
  std::vector<Curve> curves_;
};

// A double in C's hexadecimal form, which reads back exactly: "0x1.8p-1".
std::string Hex(double value);
std::string Describe(const ParticleState& s);

}  // namespace escape_watch
