#pragma once

#include <cstdint>

#include "model/geometry/wall.h"

// A wall as a plane curve, for checking that walls form a table: where it runs, its ends, its
// extent, the area it sweeps and how it winds round a point. The curve is the one the bounce
// search sees: a segment from its first point to its second, an arc over the angles the search
// keeps (see ArcRange), a whole ellipse once round counter-clockwise from angle 0.
namespace wall_curve {

struct Point {
  double x;
  double y;
};

// Points as plane vectors: the cross product's z component, the dot product, the difference.
inline double Cross(Point a, Point b) {
  return a.x * b.y - a.y * b.x;
}
inline double Dot(Point a, Point b) {
  return a.x * b.x + a.y * b.y;
}
inline Point Minus(Point a, Point b) {
  return {a.x - b.x, a.y - b.y};
}

struct Box {
  double minX, minY, maxX, maxY;
};

// The counter-clockwise range of angles, in degrees, that the search keeps for an arc: from the
// counter-clockwise end (startAngle of ArcCCW, endAngle of ArcCW) up to the other end; through
// angle 0 (the first end above the second) the first is lowered by 360. The search compares
// angles in 0..360, or in -180..180 through 0, so an arc through 0 is seen whole only when
// `low` >= -180 and `high` <= 180 (ArcSeenWhole).
struct ArcRange {
  double low;
  double high;
};
ArcRange ArcRangeOf(const Wall& wall);
bool ArcSeenWhole(const ArcRange& range);

// A wall prepared as a curve. The wall must be a known kind with finite numbers, positive radii
// and angles within 0..360.
struct Curve {
  std::int32_t kind;
  Point from, to;     // a segment's ends
  Point centre;       // an ellipse's or arc's
  double rx, ry;      // its semi-axes
  double low, high;   // counter-clockwise range in degrees; 0..360 for a whole ellipse
  double start, end;  // an arc's startAngle and endAngle as in the wall
  bool clockwise;     // ArcCW: runs from `high` down to `low`
};
Curve CurveOf(const Wall& wall);

bool IsConic(const Curve& c);  // an ellipse or an arc
bool HasEnds(const Curve& c);  // a segment or an arc

// cos and sin of an angle in degrees, exact at the multiples of 90 degrees, so that the ends of
// arcs at such angles come out as centre plus or minus the semi-axis.
void CosSinDegrees(double degrees, double& cosine, double& sine);

// The point of a conic at angle `degrees`: (cx + rx cos t, cy + ry sin t).
Point ConicPoint(const Curve& c, double degrees);

// The first and the second end: a segment's points, an arc's points at startAngle and endAngle.
Point StartPoint(const Curve& c);
Point EndPoint(const Curve& c);

// The point a fraction u (0..1) of the way from the start to the end: by length along a
// segment, by angle along a conic.
Point PointAt(const Curve& c, double u);

// The smallest upright box holding the curve.
Box BoxOf(const Curve& c);

// The integral of (x - about.x) dy - (y - about.y) dx along the curve from its start to its end:
// twice the signed area it sweeps about `about`. Summed round a closed loop, twice the loop's
// signed area, positive counter-clockwise; a point near the loop keeps the terms small.
double DoubleArea(const Curve& c, Point about);

// The angle in radians that the direction from p to the curve turns through while running along
// it, forward (start to end) or backward. Summed round a closed loop, 2 pi times the loop's
// winding number about p, for any p off the loop: arcs are taken as chords of at most 90
// degrees, each corrected by a full turn when p lies between the chord and the arc.
double TurningAngle(const Curve& c, bool forward, Point p);

}  // namespace wall_curve
