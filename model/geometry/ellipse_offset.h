#pragma once

#include "model/geometry/wall.h"
#include "model/geometry/wall_geometry.h"

// The curve that the centre of a disc of radius r follows along an ellipse: the ellipse's
// offset curve, each point of the ellipse moved by r along its unit normal to the particle's
// side. For a circle that is a circle again, but for any other ellipse it is no ellipse: it is
// the curve at distance r from the ellipse, whose curvature at the point over parameter t is
// that of the ellipse there, k, changed to k / (1 - side r k). Inside an ellipse of semi-axes
// a > b a disc of radius above b^2 / a (the least radius of curvature, at the ends of the major
// axis) no longer fits at those ends: there 1 - r k turns negative, the offset curve folds back
// in two cusps on each side, and the part the disc can reach ends in a corner on the axis, where
// the disc touches the ellipse at two points at once.
//
// Points of the ellipse are named by their parameter t, as the walls name them: the point
// (cx + rx cos t, cy + ry sin t), handed about as the pair (cos t, sin t).
namespace ellipse_offset {

// An axis-aligned ellipse with positive semi-axes, and the side of it the particle is on: +1
// inside, -1 outside.
struct SidedEllipse {
  Point2 centre;
  double rx;
  double ry;
  double sigma;
};

inline SidedEllipse SidedEllipseOf(const Wall& wall) {
  const double* g = wall.geometry;
  return {{g[0], g[1]}, g[2], g[3], wall.side >= 0 ? 1.0 : -1.0};
}

// The ellipse's speed |d/dt (rx cos t, ry sin t)| at (cos t, sin t) = cs: sqrt(rx^2 sin^2 t +
// ry^2 cos^2 t), never 0 for positive semi-axes.
double Speed(const SidedEllipse& e, Point2 cs);

// The point of the ellipse at cs.
Point2 PointAt(const SidedEllipse& e, Point2 cs);

// The unit normal at cs, pointing to the particle's side: -side (ry cos t, rx sin t) / Speed, the
// ellipse's gradient (cos t / rx, sin t / ry) scaled by rx ry and turned to the particle.
Point2 UnitNormalAt(const SidedEllipse& e, Point2 cs);

// The point of the offset curve at cs: the ellipse's point moved by r along UnitNormalAt.
Point2 OffsetPointAt(const SidedEllipse& e, double r, Point2 cs);

// The ellipse's curvature at cs, rx ry / Speed^3, always positive.
double CurvatureAt(const SidedEllipse& e, Point2 cs);

// The signed curvature of the offset curve at cs, as WallCurvatureAt signs a wall's: positive
// where it bends towards the particle. side k / (1 - side r k); it has no value at a cusp, where
// the denominator is 0, and changes sign on the folded part beyond one (which no disc reaches).
double OffsetCurvatureAt(const SidedEllipse& e, double r, Point2 cs);

// The (cos t, sin t) of the point whose normal to the particle's side has the direction of
// `normal` (of any nonzero length; (1, 0) for none): the inverse of UnitNormalAt, exact up to
// rounding.
Point2 ParameterOfNormal(const SidedEllipse& e, Point2 normal);

// The nearest point of the whole ellipse to p.
struct Foot {
  Point2 cs;        // its parameter, (cos t, sin t)
  Point2 point;     // the point itself
  Point2 normal;    // the unit normal there, to the particle's side
  double distance;  // from the ellipse to p, positive on the particle's side, negative beyond
};

// The foot of p on the ellipse, found as the root of a function of one variable that is
// monotonic and convex between bounds that hold it (Newton's method kept within them, bisection
// where it strays), in the quadrant of p, where the nearest point always lies. Exact up to a few
// units of rounding of the coordinates, at any distance and for any eccentricity; where several
// points are nearest (p on the major axis, between the centres of curvature of its ends) the one
// on the side of positive sin t. Raises nothing for finite p.
Foot NearestPoint(const SidedEllipse& e, Point2 p);

}  // namespace ellipse_offset
