#pragma once

#include <cmath>
#include <cstdint>

#include "model/geometry/arc_range.h"
#include "model/geometry/wall.h"
#include "model/geometry/wall_geometry.h"

// The bounce search's own form of a wall: all that the search derives from the wall's record
// alone, worked out beforehand. A Table prepares its walls once; the search of bare walls
// prepares each as it comes to it. Only the search and Table use it.
struct PreparedWall {
  std::int32_t kind;
  double sigma;         // the side as a real
  const double* g;      // the record's geometry
  double dx, dy;        // a segment's direction, from its first end to its second
  double nx, ny;        // its normal to the particle's side, as long as the wall
  double length;        // that length
  double unitX, unitY;  // the unit normal
  double endLow;        // a segment's range, its ends met up to SegmentEndBand beyond them
  double endHigh;
  double alpha, beta;  // an arc, counter-clockwise from alpha to beta
  bool throughZero;    // the arc passes through angle 0, and alpha is lowered by 360
  bool tameAngles;     // TameAngles(alpha, beta)
  bool circle;         // an ellipse or arc whose semi-axes are equal
  // A circle of a Table that most paths cross, whose crossing a search may work out ahead
  // (model/search/bounce.cpp); never for bare walls.
  bool ahead;
  // An arc's angles prepared for the range test by cross products (model/geometry/arc_range.h).
  arc_range::ArcSector sector;
};

// Angles whose arithmetic in the search cannot fail: theta lies in -180..360, so with |alpha|,
// |beta| up to 1e6 and beta - alpha at least 1e-6 the quotient f stays far from overflow.
inline bool TameAngles(double alpha, double beta) {
  return std::fabs(alpha) <= 1e6 && std::fabs(beta) <= 1e6 && std::fabs(beta - alpha) >= 1e-6;
}

// How far beyond each end, as a share of its range, the search meets a segment from (g[0], g[1])
// along (dx, dy): kEndBand, or for a segment short beside its coordinates 2^-45 of their size
// over its longer extent, whichever is more. The range parameter's rounding is a share of the
// range, bounded by kEndBand, but the points it is worked out from carry the rounding of their
// coordinates, u (|x| + |y|), as a length: for a side 3e-6 long at (-0.5, 0.8) that is 2e-10 of
// its range, beyond 2^-40, and a particle at its end, on its line by rounding, passed beside it
// and out of the table. 2^-45 of the coordinates is 256 u of them, and as a share of the range
// no more than kEndBand for a segment longer than 1/32 of its coordinates' size: the catalogue's
// are met as they always were. (A wall of no length, whose range test the search never reaches,
// gets kEndBand: no division by its length of 0.)
inline double SegmentEndBand(const double* g, double dx, double dy) {
  const double longer = std::fmax(std::fabs(dx), std::fabs(dy));
  if (!(longer > 0.0)) {
    return arc_range::kEndBand;
  }
  const double size = (std::fabs(g[0]) + std::fabs(g[1])) + (std::fabs(g[2]) + std::fabs(g[3]));
  const double band = 0x1p-45 * size / longer;
  return band > arc_range::kEndBand ? band : arc_range::kEndBand;
}

// Plain arithmetic that raises nothing: the search checks what it reaches of it. A wall of no
// length gets a unit normal of NaN, which is never reached (the search fails at the length 0
// first). The unit normal, needed only by a disc, may be left out. Only the fields of the wall's
// kind are written: written one by one, straight where the search reads them, they are passed on
// to its loads without waiting (a load that spans several stores would wait for them to reach
// the cache).
inline void Prepare(const Wall& wall, bool unitNormal, PreparedWall& w) {
  w.kind = wall.kind;
  w.sigma = wall.side;
  w.g = wall.geometry;
  if (wall.kind == Segment) {
    const Point2 d = SegmentDirection(wall);
    const Point2 n = SegmentNormal(wall);
    w.dx = d.x;
    w.dy = d.y;
    w.nx = n.x;
    w.ny = n.y;
    const double band = SegmentEndBand(wall.geometry, d.x, d.y);
    w.endLow = -band;
    w.endHigh = 1.0 + band;
    if (unitNormal) {
      w.length = std::sqrt(w.nx * w.nx + w.ny * w.ny);
      w.unitX = w.nx / w.length;
      w.unitY = w.ny / w.length;
    }
  } else if (wall.kind == Ellipse || wall.kind == ArcCCW || wall.kind == ArcCW) {
    // An ellipse's span is never read: only an arc's angles decide whether a hit is kept.
    const AngleSpan span = CounterClockwiseSpan(wall);
    w.alpha = span.alpha;
    w.beta = span.beta;
    w.throughZero = span.throughZero;
    w.tameAngles = TameAngles(w.alpha, w.beta);
    w.sector = arc_range::MakeSector(w.alpha, w.beta, w.throughZero, w.tameAngles);
    // Equal semi-axes stay equal when both are reduced by the same side * r.
    w.circle = IsCircle(wall);
  }
}
