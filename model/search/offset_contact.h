#pragma once

#include <cmath>
#include <optional>

#include "model/geometry/ellipse_offset.h"
#include "model/geometry/prepared_wall.h"
#include "model/geometry/wall.h"

// Where a disc of radius r, its centre moving in a straight line, first touches an ellipse that
// is no circle, or one of its arcs: the first time at which the centre lies at distance r from
// the ellipse on the particle's side, which is where its path meets the ellipse's offset curve
// (model/geometry/ellipse_offset.h). The bounce search asks it of every such wall when r is not
// 0; a circle's offset curve is a circle, met by the search's own quadratic.
//
// The path meets the offset curve at the parameters t where g(t) = (O(t) - p) x v is 0, O(t)
// the offset point over t. g'(t) = (1 - side r k(t)) (E'(t) x v), E' the ellipse's tangent, so g
// can turn only where the ellipse's tangent is parallel to v (two parameters, in closed form)
// and at the offset curve's cusps (where r k = 1, at most four, in closed form too). Between
// these g is monotonic: each piece holds at most one root, bracketed by the signs of g at its
// ends and found by Newton's method kept within the bracket. Every root is found, and the
// earliest crossing ahead is taken. Only the half-turn of parameters where the path moves
// against the normal (into the wall) is searched: the other half holds the crossings where it
// moves away. Every point of the offset curve lies at distance r or less from the ellipse, so
// that a centre at distance r or more meets the curve first where it comes to distance r: on the
// part the disc can reach, never on a fold beyond a cusp.
namespace offset_contact {

// The parameters, in radians, of the part of the ellipse that counts: a whole turn, or an arc's
// range from `low` up to `high` (counter-clockwise), its ends met up to the search's band
// beyond them.
struct ParameterRange {
  bool whole;
  double low;
  double high;
};

// The range of a whole ellipse, and of an arc counter-clockwise from alpha to beta degrees (as
// CounterClockwiseSpan gives them), widened by arc_range::kEndBand of its span at each end.
ParameterRange WholeTurn();
ParameterRange ArcParameters(double alphaDegrees, double betaDegrees);
ParameterRange RangeOf(const Wall& wall);

// The contact: the time, and the foot of the contact on the ellipse as its (cos t, sin t) with
// the unit normal there, to the particle's side, which is also the offset curve's normal.
struct Contact {
  double time;
  Point2 cs;
  Point2 normal;
};

// The first contact at a time of 0 or later within `range`, or none. A particle on the far side
// of the offset curve by no more than rounding and moving into it (its path crossed the curve
// within 2^-36 of 1 + |x| + |y| behind it) meets it at once, at time 0, as one left there by a
// bounce off a neighbouring wall does. Raises
// EInvalidOp for a particle at rest and EOverflow where a value would overflow, as the search
// does; the ellipse's semi-axes must be positive and finite.
std::optional<Contact> FirstContact(const ellipse_offset::SidedEllipse& e, double r,
                                    const ParameterRange& range, const ParticleState& p);

// Whether the search meets the wall by FirstContact for radius r: an ellipse or arc whose
// semi-axes are unequal and within 2^-500 to 2^500 (whose squares neither overflow nor vanish;
// others keep the quadratic of the reduced semi-axes), and a radius that moves them: where both
// semi-axes less side r round to themselves (r is 0, or below half a unit of their rounding), the
// offset curve lies within rounding of the ellipse itself, which the search's quadratic meets
// exactly.
inline bool MeetsOffset(const double* g, double sigma, double r) {
  return g[2] != g[3] && g[2] >= 0x1p-500 && g[3] >= 0x1p-500 && g[2] <= 0x1p500 &&
         g[3] <= 0x1p500 && (g[2] - sigma * r != g[2] || g[3] - sigma * r != g[3]);
}
bool MeetsOffset(const Wall& wall, double r);
inline bool MeetsOffset(const PreparedWall& w, double r) {
  return r != 0.0 && !w.circle && MeetsOffset(w.g, w.sigma, r);
}

// FirstContact for the wall, as the search prepared it or from its record.
std::optional<Contact> ContactOf(const PreparedWall& w, double r, const ParticleState& p);
std::optional<Contact> ContactOf(const Wall& wall, double r, const ParticleState& p);

}  // namespace offset_contact
