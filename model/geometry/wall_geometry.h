#pragma once

#include "model/geometry/wall.h"

// The shape of one wall, for every part of the program that needs more of it than its record:
// the search's prepared form, the corners, the drawing, the tables' validation.
//
// A wall is travelled from its first end to its second: a segment from (x1, y1) to (x2, y2); an
// ArcCCW counter-clockwise from startAngle to endAngle; an ArcCW clockwise from startAngle to
// endAngle; a whole ellipse counter-clockwise from angle 0 all the way round. Positions along a
// wall are arc lengths from its first end in that direction. Ellipses and arcs need semi-axes
// greater than 0.

// A point or a direction in world units.
struct Point2 {
  double x;
  double y;

  friend bool operator==(const Point2&, const Point2&) = default;
};

// (cos, sin) of an angle in degrees, exact at the multiples of 90 degrees: the quadrant is split
// off exactly, so that the ends of arcs at multiples of 90 come out as the decimal points they
// name, up to the rounding of centre + radius, and the tangents of smooth joints come out exactly
// parallel.
Point2 CosSinDegrees(double degrees);

// An ellipse's or an arc's centre and semi-axes.
struct ConicShape {
  Point2 centre;
  double rx;
  double ry;
};

inline ConicShape WallConic(const Wall& wall) {
  const double* g = wall.geometry;
  return {{g[0], g[1]}, g[2], g[3]};
}

// An ellipse or an arc whose semi-axes are equal.
inline bool IsCircle(const Wall& wall) {
  return wall.geometry[2] == wall.geometry[3];
}

// An arc travelled clockwise; every other wall with a curve runs counter-clockwise.
inline bool RunsClockwise(const Wall& wall) {
  return wall.kind == ArcCW;
}

// A segment's direction from its first end to its second, and its normal to the particle's side,
// side * (-dy, dx): both as long as the segment.
inline Point2 SegmentDirection(const Wall& wall) {
  const double* g = wall.geometry;
  return {g[2] - g[0], g[3] - g[1]};
}
inline Point2 SegmentNormal(const Wall& wall) {
  const double sigma = wall.side;
  const Point2 d = SegmentDirection(wall);
  // (-dy, dx) is the direction turned counter-clockwise: the left of the directed segment.
  return {-sigma * d.y, sigma * d.x};
}

// The angles, in degrees, that an ellipse or an arc covers, counter-clockwise from alpha up to
// beta. Clockwise from start to end is counter-clockwise from end to start. An arc that passes
// through angle 0 (its lower angle above its upper one) has alpha lowered by 360, so that it runs
// from alpha - 360 up to beta; a whole ellipse covers 0 to 360. Zeros for a segment.
struct AngleSpan {
  double alpha;
  double beta;
  bool throughZero;
};

inline AngleSpan CounterClockwiseSpan(const Wall& wall) {
  if (wall.kind == Ellipse) {
    return {0.0, 360.0, false};
  }
  if (wall.kind != ArcCCW && wall.kind != ArcCW) {
    return {0.0, 0.0, false};
  }
  AngleSpan span{RunsClockwise(wall) ? wall.endAngle : wall.startAngle,
                 RunsClockwise(wall) ? wall.startAngle : wall.endAngle, false};
  span.throughZero = span.alpha > span.beta;
  if (span.throughZero) {
    span.alpha -= 360.0;
  }
  return span;
}

// The angle, in degrees, of an ellipse's or an arc's first end: startAngle, 0 for an ellipse.
double WallStartDegrees(const Wall& wall);

// An arc's turn from startAngle to endAngle, counter-clockwise (end - start + 360) and clockwise
// (start - end + 360): one whole turn more than the sweep, not reduced, the form that a drawing
// reduces modulo a whole turn of its own units.
struct ArcTurns {
  double counterClockwise;
  double clockwise;
};
ArcTurns ArcTurnsPlusWholeTurn(const Wall& wall);

// A wall's first and second end; both are the point at angle 0 for a whole ellipse.
Point2 WallStart(const Wall& wall);
Point2 WallEnd(const Wall& wall);

// One end of a wall with the direction of travel there and the normal to the particle's side,
// neither normalised: a segment's direction and normal as above; an arc's tangent
// (-rx sin t, ry cos t), negated for a clockwise arc, and normal -side (ry cos t, rx sin t). Made
// of the record's numbers by negations and single products, so that exact zeros of the data stay
// zeros (a smooth joint's tangents are exactly parallel).
struct WallEndFrame {
  Point2 point;
  Point2 travel;
  Point2 normal;
};
enum class WallEndpoint { First, Second };
WallEndFrame EndFrameOf(const Wall& wall, WallEndpoint end);

// The wall's length: a segment's exactly rounded, a circle's or circular arc's radius times its
// sweep, an ellipse's or elliptic arc's by the elliptic integral of the second kind (Carlson's
// symmetric forms, to within a few units of rounding).
double WallLength(const Wall& wall);

// The point at arc length s from the first end, in the direction of travel. Beyond the ends the
// segment's line or the arc's ellipse goes on. s = 0 gives WallStart exactly.
Point2 WallPointAt(const Wall& wall, double arcLength);

// The unit normal at arc length s, pointing to the particle's side.
Point2 WallUnitNormalAt(const Wall& wall, double arcLength);

// The unit tangent at arc length s, in the direction of travel.
Point2 WallUnitTangentAt(const Wall& wall, double arcLength);

// The signed curvature at arc length s: positive where the wall bends towards the particle
// (focusing: the inside of an ellipse or arc of side +1), negative where it bends away (the rim
// of an obstacle), 0 for a segment.
double WallCurvatureAt(const Wall& wall, double arcLength);

// The arc length from the first end to the point of the wall nearest `onWall` along a segment's
// line, or for an ellipse or arc to the point at the same angle about the centre (scaled by the
// semi-axes). An arc's angles are taken within half a turn either side of its middle, so that a
// point just before the first end gets a small negative length and one just past the second end
// a little more than WallLength; a whole ellipse's run from 0 up to its perimeter. For a point of
// the wall it is the inverse of WallPointAt.
double WallArcLengthTo(const Wall& wall, Point2 onWall);
